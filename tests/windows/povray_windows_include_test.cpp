// Torvek's include file put where POV-Ray for Windows looks for it, and the
// command lines of the engine's renders, run for real under Wine: in
// folders of the test's own and under a registry key of its own.
#include <gtest/gtest.h>

#include "WinText.h"  // windows.h first

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "PovrayWindowsInclude.h"
#include "WinArguments.h"

namespace torvek {
namespace {

constexpr wchar_t kRecordKey[] = L"Software\\Torvek\\TestPlaced";
constexpr wchar_t kPovrayKey[] = L"Software\\POV-Ray\\v3.7\\Windows";
const std::string kGems = "// jewels.inc\r\n#declare Ruby = texture { pigment { rgbf <1, 0, 0, 0.7> } }\r\n";

void writeFile(const std::wstring& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::optional<std::string> readFile(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// What placePovrayWindowsInclude noted under the test's key: path, kind.
std::vector<std::pair<std::wstring, std::wstring>> records() {
    std::vector<std::pair<std::wstring, std::wstring>> found;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return found;
    for (DWORD i = 0;; ++i) {
        wchar_t name[1024];
        DWORD nameSize = 1024;
        wchar_t data[64];
        DWORD dataSize = sizeof data;
        if (RegEnumValueW(key, i, name, &nameSize, nullptr, nullptr,
                          reinterpret_cast<BYTE*>(data), &dataSize) != ERROR_SUCCESS)
            break;
        found.emplace_back(name, data);
    }
    RegCloseKey(key);
    return found;
}

// A folder of the test's own, with blanks and letters beyond ASCII, holding
// the source file; removed with everything in it at the end, as is the
// test's registry key.
class IncludePlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"torvek include t\u00e9st " +
                std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
        source_ = root_ + L"\\jewels.inc";
        writeFile(source_, kGems);
        RegDeleteTreeW(HKEY_CURRENT_USER, kRecordKey);
    }

    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kRecordKey);
        std::wstring from = root_ + L'\0';  // a double-NUL-ended list
        SHFILEOPSTRUCTW remove{};
        remove.wFunc = FO_DELETE;
        remove.pFrom = from.c_str();
        remove.fFlags = FOF_NO_UI;
        SHFileOperationW(&remove);
    }

    std::wstring root_;
    std::wstring source_;
};

TEST_F(IncludePlacementTest, PutsTheFileIntoAnIncludeFolderThatIsThere) {
    const std::wstring documents = root_ + L"\\POV-Ray\\v3.7";
    ASSERT_TRUE(SHCreateDirectoryExW(nullptr, (documents + L"\\include").c_str(), nullptr) ==
                ERROR_SUCCESS);
    const IncludePlacement placement = placePovrayWindowsInclude(source_, documents, kRecordKey);
    EXPECT_EQ(placement.result, IncludePlacement::Placed);
    EXPECT_EQ(placement.folder, documents + L"\\include");
    EXPECT_EQ(readFile(documents + L"\\include\\jewels.inc"), kGems);
    // Only the file is Torvek's.
    const auto noted = records();
    ASSERT_EQ(noted.size(), 1U);
    EXPECT_EQ(noted[0].first, documents + L"\\include\\jewels.inc");
    EXPECT_EQ(noted[0].second, L"file");
    // Nothing but the file was added.
    WIN32_FIND_DATAW entry;
    int count = 0;
    const HANDLE search = FindFirstFileW((documents + L"\\include\\*").c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        if (entry.cFileName[0] != L'.') ++count;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    EXPECT_EQ(count, 1);

    // Again: it is there, and nothing more happens.
    EXPECT_EQ(placePovrayWindowsInclude(source_, documents, kRecordKey).result,
              IncludePlacement::Present);
    EXPECT_EQ(records().size(), 1U);
}

TEST_F(IncludePlacementTest, MakesAMissingDocumentsFolderAndNotesWhatItMade) {
    const std::wstring documents = root_ + L"\\Dokum\u00e4nte\\POV-Ray\\v3.7";
    const IncludePlacement placement = placePovrayWindowsInclude(source_, documents, kRecordKey);
    EXPECT_EQ(placement.result, IncludePlacement::Placed);
    EXPECT_EQ(readFile(documents + L"\\include\\jewels.inc"), kGems);
    std::vector<std::pair<std::wstring, std::wstring>> expected{
        {root_ + L"\\Dokum\u00e4nte", L"folder"},
        {root_ + L"\\Dokum\u00e4nte\\POV-Ray", L"folder"},
        {documents, L"folder"},
        {documents + L"\\include", L"folder"},
        {documents + L"\\include\\jewels.inc", L"file"}};
    auto noted = records();
    std::sort(noted.begin(), noted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(noted, expected);
}

TEST_F(IncludePlacementTest, LeavesAFileOfTheUsersAsItIs) {
    const std::wstring documents = root_ + L"\\docs";
    ASSERT_TRUE(SHCreateDirectoryExW(nullptr, (documents + L"\\include").c_str(), nullptr) ==
                ERROR_SUCCESS);
    writeFile(documents + L"\\include\\jewels.inc", "// my own gems\n");
    EXPECT_EQ(placePovrayWindowsInclude(source_, documents, kRecordKey).result,
              IncludePlacement::Present);
    EXPECT_EQ(readFile(documents + L"\\include\\jewels.inc"), "// my own gems\n");
    EXPECT_TRUE(records().empty());
}

// An include folder that cannot be made or written to (here a file stands
// where it belongs) fails with the system's reason and the folder to name,
// and leaves nothing behind.
TEST_F(IncludePlacementTest, SaysWhereWhenItCannotPutTheFileThere) {
    const std::wstring documents = root_ + L"\\docs";
    ASSERT_TRUE(CreateDirectoryW(documents.c_str(), nullptr));
    writeFile(documents + L"\\include", "not a folder");
    const IncludePlacement placement = placePovrayWindowsInclude(source_, documents, kRecordKey);
    EXPECT_EQ(placement.result, IncludePlacement::Failed);
    EXPECT_NE(placement.error, 0U);
    EXPECT_EQ(placement.folder, documents + L"\\include");
    EXPECT_EQ(readFile(documents + L"\\include"), "not a folder");
    EXPECT_TRUE(records().empty());

    const IncludePlacement none = placePovrayWindowsInclude(source_, L"", kRecordKey);
    EXPECT_EQ(none.result, IncludePlacement::Failed);
}

// POV-Ray for Windows' own documents folder: its installer's DocPath, else
// POV-Ray\v3.7 in the Documents folder, as pvengine.cpp finds it.
TEST(PovrayWindowsDocuments, IsDocPathElseTheDocumentsFolder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPovrayKey, 0, nullptr, 0,
                              KEY_READ | KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    wchar_t saved[2048] = {};
    DWORD savedSize = sizeof saved;
    const bool had = RegQueryValueExW(key, L"DocPath", nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(saved), &savedSize) == ERROR_SUCCESS;

    const std::wstring chosen = L"D:\\Bilder und Sz\u00e8nen\\POV\\";
    RegSetValueExW(key, L"DocPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(chosen.c_str()),
                   static_cast<DWORD>((chosen.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(povrayWindowsDocuments(), L"D:\\Bilder und Sz\u00e8nen\\POV");

    RegDeleteValueW(key, L"DocPath");
    wchar_t documents[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_MYDOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, documents),
              S_OK);
    EXPECT_EQ(povrayWindowsDocuments(), std::wstring(documents) + L"\\POV-Ray\\v3.7");

    if (had) {
        RegSetValueExW(key, L"DocPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved),
                       savedSize);
    }
    RegCloseKey(key);
}

// The keeper's and the engine's command lines come back whole, as the C
// runtime and CommandLineToArgvW split them.
TEST(WinArguments, ComeBackWhole) {
    const std::vector<std::wstring> arguments{
        L"C:\\Program Files\\Torvek\\torvek-render-keeper.exe",
        L"plain",
        L"",
        L"with blank",
        L"+I\"./my axe.pov\"",
        L"ends in a backslash\\",
        L"C:\\a\\\\b\\\\\"c",
        L"Sch\u00e4rfe \u00fc.png",
        L"tab\there",
    };
    const std::wstring line = win::commandLine(arguments);
    int count = 0;
    wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(split, nullptr);
    std::vector<std::wstring> back(split, split + count);
    LocalFree(split);
    EXPECT_EQ(back, arguments) << win::narrow(line);
}

}  // namespace
}  // namespace torvek
