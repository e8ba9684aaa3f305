// Stands in for the renderer (and for a decoy program) in the Windows tests.
// It writes what it was started as to <TORVEK_RECORD_DIR>\<its file name>.args
// in UTF-8, one item a line: its process id, its own program file, its
// command line as it came, then its arguments as Windows splits that line,
// the program's name first. The record is
// written under a temporary name and then renamed, so it appears whole.
#include "platform/WinText.h"  // windows.h first

#include <shellapi.h>

#include <string>

namespace {

std::wstring ownPath() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

}  // namespace

int main() {
    std::wstring folder(32768, L'\0');
    folder.resize(GetEnvironmentVariableW(L"TORVEK_RECORD_DIR", folder.data(),
                                          static_cast<DWORD>(folder.size())));
    if (folder.empty()) return 2;

    const std::wstring self = ownPath();
    std::string record = std::to_string(GetCurrentProcessId()) + '\n';
    record += torvek::win::narrow(self) + '\n';
    record += torvek::win::narrow(GetCommandLineW()) + '\n';
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return 3;
    for (int i = 0; i < count; ++i) record += torvek::win::narrow(arguments[i]) + '\n';
    LocalFree(arguments);

    const std::wstring name = self.substr(self.find_last_of(L'\\') + 1);
    const std::wstring target = folder + L'\\' + name + L".args";
    const std::wstring partial = target + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 4;
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    if (!wrote || written != record.size()) return 5;
    return MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 6;
}
