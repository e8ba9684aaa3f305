// startOutsideProgram on Windows, run for real under Wine: a stand-in
// renderer at the renderer's own path records the arguments it gets, and a
// decoy C:\Program.exe records that it ran, which it never may.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinText.h"
#include "povray/interface/ProgramStarter.h"
#include "povray/interface/RendererCommand.h"

namespace torvek {
namespace {

using win::wide;

bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::wstring besideThisProgram(const std::wstring& name) {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What a recorder wrote: the program file that ran, its command line, then
// its arguments. The recorder has ended when this is read.
std::optional<std::vector<std::string>> readRecord(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.empty()) return lines;

    // Its first line is its process id. Wait for it to end, so that its
    // program file is free again for the next test.
    const auto id = static_cast<DWORD>(std::stoul(lines.front()));
    lines.erase(lines.begin());
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id)) {
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
    return lines;
}

const std::string kRenderer{kRendererProgram};
const std::string kDecoy = "C:\\Program.exe";

// Places the stand-in renderer and the decoy, both recorders, in C:\ of the
// Wine prefix for a suite's tests (a test may take the renderer away), and
// gives each test an empty folder for their records.
class ProgramStart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (underWine()) placeRecorders(true);
    }

    static void TearDownTestSuite() {
        DeleteFileW(wide(kRenderer).c_str());
        DeleteFileW(wide(kDecoy).c_str());
    }

    // Copies the recorder to the renderer's path and to the decoy's, over
    // what is there (from an earlier build) or only where it is missing.
    static void placeRecorders(bool overwrite) {
        const std::wstring recorder = besideThisProgram(L"torvek_argument_recorder.exe");
        ASSERT_TRUE(exists(recorder)) << "the stand-in renderer is not built";
        const std::wstring renderer = wide(kRenderer);
        for (std::size_t slash = renderer.find(L'\\', 3); slash != std::wstring::npos;
             slash = renderer.find(L'\\', slash + 1)) {
            CreateDirectoryW(renderer.substr(0, slash).c_str(), nullptr);
        }
        for (const auto& program : {renderer, wide(kDecoy)}) {
            if (overwrite || !exists(program)) {
                ASSERT_TRUE(CopyFileW(recorder.c_str(), program.c_str(), FALSE));
            }
        }
    }

    void SetUp() override {
        if (!underWine()) {
            GTEST_SKIP() << "places programs in C:\\ and C:\\Program Files; runs only under Wine";
        }
        placeRecorders(false);
        if (HasFatalFailure()) return;

        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        records_ = std::wstring(temp) + L"torvek-records-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(records_.c_str(), nullptr);
        removeRecords();
        ASSERT_TRUE(SetEnvironmentVariableW(L"TORVEK_RECORD_DIR", records_.c_str()));
    }

    void TearDown() override {
        if (records_.empty()) return;
        removeRecords();
        RemoveDirectoryW(records_.c_str());
    }

    std::wstring rendererRecord() const { return records_ + L"\\PVENGINE.EXE.args"; }
    std::wstring decoyRecord() const { return records_ + L"\\Program.exe.args"; }

    void removeRecords() const {
        for (const auto& record : {rendererRecord(), decoyRecord()}) DeleteFileW(record.c_str());
    }

    // The renderer is not waited for: its record turns up when it is done.
    std::optional<std::vector<std::string>> awaitRendererRecord() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto record = readRecord(rendererRecord())) return record;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    std::wstring records_;
};

struct SceneCase {
    const char* name;
    std::string path;
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

std::string longPath() {
    std::string path = "C:\\";
    for (int i = 0; i < 30; ++i) path += "folder with blanks " + std::to_string(i) + "\\";
    return path + "axe.pov";
}

class SceneArrives : public ProgramStart, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(SceneArrives, AsTheOneArgumentAfterTheSwitch) {
    const std::string& scene = GetParam().path;
    const std::string line = rendererCommandLine(scene);
    const HostResult result = startOutsideProgram(line);
    ASSERT_TRUE(result.ok()) << result.error();

    const auto record = awaitRendererRecord();
    ASSERT_TRUE(record) << "the renderer did not run";
    EXPECT_EQ(*record, (std::vector<std::string>{kRenderer, line, kRenderer, "/RENDER", scene}));
    EXPECT_FALSE(exists(decoyRecord())) << "C:\\Program.exe ran";
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneArrives,
    ::testing::Values(
        SceneCase{"Plain", "C:\\axe.pov"}, SceneCase{"Blanks", "C:\\my scenes\\axe one.pov"},
        SceneCase{"TwoBlanksInARow", "C:\\my  scenes\\axe  one.pov"},
        SceneCase{"Accents", "C:\\Users\\Zo\xc3\xab\\Sc\xc3\xa8nes\\hache \xc3\xa9.pov"},
        SceneCase{"Japanese", "C:\\\xe6\x97\xa5\xe6\x9c\xac\\\xe6\x96\xa7 1.pov"},
        SceneCase{"LeadingDashInTheName", "C:\\scenes\\-W1 +Oaxe.pov"},
        SceneCase{"LeadingDash", "-W1 axe.pov"},
        SceneCase{"ShellCharacters", "C:\\odd & ^ % ! ( ) ; , = ' name.pov"},
        SceneCase{"NetworkShare", "\\\\server\\my share\\axe.pov"}, SceneCase{"Long", longPath()}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST_F(ProgramStart, MissingRendererIsNamedInTheError) {
    ASSERT_TRUE(DeleteFileW(wide(kRenderer).c_str()));
    const HostResult result = startOutsideProgram(rendererCommandLine("C:\\my scenes\\axe.pov"));
    // Nothing else is started in its place; a program started by mistake
    // has this long to leave its record.
    Sleep(500);
    EXPECT_FALSE(exists(decoyRecord())) << "C:\\Program.exe ran";
    ASSERT_FALSE(result.ok());
    const std::string start = "Could not start " + kRenderer + ": ";
    EXPECT_EQ(result.error().rfind(start, 0), 0u) << result.error();
    EXPECT_GT(result.error().size(), start.size()) << "no reason given";
}

// Without quotes the program's path ends at its first blank. That program
// is started by its name alone, never searched for, so C:\Program.exe is
// not tried in its place.
TEST_F(ProgramStart, UnquotedProgramPathDoesNotStartTheDecoy) {
    const HostResult result = startOutsideProgram(kRenderer + " /RENDER C:\\axe.pov");
    Sleep(500);
    EXPECT_FALSE(exists(decoyRecord())) << "C:\\Program.exe ran";
    EXPECT_FALSE(exists(rendererRecord()));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind("Could not start C:\\Program: ", 0), 0u) << result.error();
}

class SceneRefused : public ProgramStart, public ::testing::WithParamInterface<SceneCase> {};

// Either would reach the renderer as some other file name.
TEST_P(SceneRefused, BeforeAnythingStarts) {
    const std::string& scene = GetParam().path;
    const HostResult result = startOutsideProgram(rendererCommandLine(scene));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Could not start " + kRenderer + ": the scene path " + scene +
                                  " cannot be passed on as one file name.");
    EXPECT_FALSE(exists(rendererRecord()));
    EXPECT_FALSE(exists(decoyRecord()));
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneRefused,
                         ::testing::Values(SceneCase{"QuoteInside", "C:\\a\" /EXIT \"b.pov"},
                                           SceneCase{"EndsInABackslash", "C:\\scenes\\"}),
                         [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace torvek
