// Plain Win32, no Qt: this file also builds alone with MinGW-w64.
#include <string>

#include "ProgramStarter.h"
#include "RendererCommand.h"
#include "WinText.h"

namespace torvek {
namespace {

using win::narrow;
using win::wide;

std::string systemMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    return text.empty() ? "error " + std::to_string(error) : narrow(text);
}

// The program a command line starts, named to CreateProcessW outright, so
// that it never searches for one: given only a line, CreateProcessW tries
// "C:\Program.exe" for an unquoted "C:\Program Files\...". The renderer's
// path is known; any other line names its program first, in quotes or up to
// the first blank.
std::string_view programOf(std::string_view commandLine) {
    if (commandLine.starts_with(kRendererCommandPrefix)) return kRendererProgram;
    if (commandLine.starts_with('"')) {
        commandLine.remove_prefix(1);
        return commandLine.substr(0, commandLine.find('"'));
    }
    return commandLine.substr(0, commandLine.find_first_of(" \t"));
}

// The renderer reads its arguments the Windows way: a quote inside the scene
// path, or a backslash right before its closing quote, would split or
// swallow it. Neither occurs in a Windows file's full path.
bool scenePathPassesWhole(std::string_view commandLine) {
    const auto path = rendererScenePath(commandLine);
    return !path || (path->find('"') == std::string::npos && !path->ends_with('\\'));
}

}  // namespace

HostResult startOutsideProgram(std::string_view commandLine) {
    const std::string program{programOf(commandLine)};
    if (program.empty()) return HostResult::failure("There is no program to start.");
    if (!scenePathPassesWhole(commandLine)) {
        return HostResult::failure("Could not start " + program + ": the scene path " +
                                   *rendererScenePath(commandLine) +
                                   " cannot be passed on as one file name.");
    }
    const std::wstring application = wide(program);
    std::wstring line = wide(commandLine);  // CreateProcessW may write into it

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINIMIZED;  // minimised and activated
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return HostResult::failure("Could not start " + program + ": " +
                                   systemMessage(GetLastError()));
    }
    // Not waited for and not tracked.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return HostResult::success();
}

}  // namespace torvek
