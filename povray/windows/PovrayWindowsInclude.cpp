// Plain Win32, no Qt: this file also builds alone with MinGW-w64.
#include "PovrayWindowsInclude.h"

#include "WinText.h"  // windows.h first

#include <shlobj.h>

#include <vector>

namespace torvek {
namespace {

constexpr wchar_t kPovrayKey[] = L"Software\\POV-Ray\\v3.7\\Windows";

// Stops at three characters so that a drive's root such as "C:\" keeps its separator; "C:" alone
// would mean the current folder on that drive.
std::wstring withoutTrailingSeparators(std::wstring path) {
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Notes a file or folder Torvek made, for the uninstaller.
void note(const std::wstring& recordKey, const std::wstring& path, const wchar_t* kind) {
    // Each record is a value named by the path, with the kind as its data. A failure here is
    // passed over: the file or folder is in place all the same.
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, recordKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    // The size is in bytes and counts the closing null: "file" takes (4 + 1) * 2 = 10.
    const std::wstring data(kind);
    (void)RegSetValueExW(key, path.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                         static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Makes `folder` and the folders above it that are missing, noting each.
DWORD makeFolders(const std::wstring& folder, const std::wstring& recordKey) {
    std::vector<std::wstring> missing;
    std::wstring path = folder;
    // Climbs until a folder exists. For "D:\Docs\POV-Ray\v3.7\include" with only "D:\Docs" there,
    // `missing` gets include, v3.7 and POV-Ray, in that order. A cut below 3 means the parent is
    // the drive's root, which cannot be created.
    while (!isFolder(path)) {
        missing.push_back(path);
        const auto cut = path.find_last_of(L"\\/");
        if (cut == std::wstring::npos || cut < 3) break;
        path.resize(cut);
    }
    // Backwards, since a parent must exist before its child can be made.
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        if (CreateDirectoryW(made->c_str(), nullptr)) {
            note(recordKey, *made, L"folder");
        } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
            // A folder that someone else made meanwhile is accepted but not noted, as Torvek did
            // not make it.
            return GetLastError();
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace

std::wstring povrayWindowsDocuments() {
    wchar_t value[MAX_PATH * 4] = {};
    // In bytes, not characters, as RegGetValueW counts. A longer value makes the call fail, and
    // the Documents folder is used instead.
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kPovrayKey, L"DocPath",
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value,
                     &size) == ERROR_SUCCESS &&
        value[0] != L'\0') {
        return withoutTrailingSeparators(value);
    }
    // As POV-Ray for Windows does without DocPath: the Documents folder
    // where it is now, redirected or not.
    wchar_t documents[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_MYDOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, documents) !=
            S_OK ||
        documents[0] == L'\0') {
        return {};
    }
    return withoutTrailingSeparators(documents) + L"\\POV-Ray\\v3.7";
}

IncludePlacement placePovrayWindowsInclude(const std::wstring& source,
                                           const std::wstring& documents,
                                           const std::wstring& recordKey) {
    IncludePlacement placement;
    // Set before anything can fail, so that an error message can name the folder.
    placement.folder = documents + L"\\include";
    if (documents.empty()) {
        placement.error = ERROR_PATH_NOT_FOUND;
        return placement;
    }
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0: the whole source is
    // the name.
    const std::wstring name = source.substr(source.find_last_of(L"\\/") + 1);
    const std::wstring target = placement.folder + L'\\' + name;
    // Whatever already has the name is left as it is, even if its contents differ from the source.
    // Nothing is noted then, so the record lists only what Torvek put there.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        placement.result = IncludePlacement::Present;
        return placement;
    }
    if (const DWORD error = makeFolders(placement.folder, recordKey); error != ERROR_SUCCESS) {
        placement.error = error;
        return placement;
    }
    // Copied whole under a name of its own, then renamed: the rename never
    // replaces a file that appeared meanwhile.
    const std::wstring partial =
        target + L".torvek-" + std::to_wstring(GetCurrentProcessId()) + L".part";
    // TRUE makes the copy fail rather than overwrite a file of that name. The process id keeps two
    // running copies of Torvek from writing to the same partial file.
    if (!CopyFileW(source.c_str(), partial.c_str(), TRUE)) {
        placement.error = GetLastError();
        return placement;
    }
    if (!MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        // Read before DeleteFileW, which may set an error of its own.
        const DWORD error = GetLastError();
        (void)DeleteFileW(partial.c_str());
        // Another process placed the file first, which serves as well; it is not noted here.
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            placement.result = IncludePlacement::Present;
        } else {
            placement.error = error;
        }
        return placement;
    }
    // Noted only after the rename, so the record does not name a target that was never placed.
    note(recordKey, target, L"file");
    placement.result = IncludePlacement::Placed;
    return placement;
}

}  // namespace torvek
