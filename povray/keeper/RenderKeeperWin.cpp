// The render keeper on Windows, torvek-render-keeper.exe: what
// RenderKeeper.cpp is on Linux, for POV-Ray's Windows console engine.
// Torvek starts it for each render (RenderJobsWin.cpp); it starts the engine,
// waits for it, puts the picture in place and leaves a report; it outlives
// Torvek when Torvek is closed first.
//
//   torvek-render-keeper.exe REPORT MESSAGES PROGRESS CANCEL TEMPORARY PICTURE SCENECOPY POVRAY
//                            [ARGUMENT...]
//
// It works in the scene's folder, where Torvek starts it. REPORT and
// MESSAGES are the numbers of two inherited file handles: the KeeperReport
// goes to the first, what is kept of the engine's messages (KeptMessages.h)
// to the second. PROGRESS is the number of a third, which takes the
// engine's progress while it runs (RenderProgress.h), and CANCEL that of an
// event: once it is set, the keeper ends the engine and cleans up after it,
// as after any failed render. TEMPORARY is the file (in the scene's folder) the engine
// writes the picture to, PICTURE the picture's final name there; SCENECOPY,
// when not empty, a copy of the scene under a name the engine can read,
// removed at the end. POVRAY and its arguments are started as they are.
//
// The engine ends with 0 even when the scene did not parse, so the picture
// is put in place only when the engine ended with 0, said no error and
// wrote a whole PNG. Whatever the end, its render state file (TEMPORARY
// with ".pov-state" for ".png"), an unused TEMPORARY and the scene's copy
// are removed. Plain Win32, no Qt.
#include <fcntl.h>
#include <io.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>  // before the other Windows headers

#include <shellapi.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "povray/keeper/KeptMessages.h"
#include "povray/keeper/RenderKeeper.h"
#include "povray/render/PovrayMessages.h"
#include "povray/render/RenderProgress.h"
#include "povray/render/WholePng.h"
#include "povray/render/WinArguments.h"

namespace torvek {
namespace {

// The messages read back to decide on the picture; the errors are at the end.
constexpr DWORD kMostRead = 1024 * 1024;

HANDLE handleOf(const std::wstring& number) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(number)));
}

void writeReport(HANDLE report, const KeeperReport& result) {
    LARGE_INTEGER start{};
    DWORD written = 0;
    if (SetFilePointerEx(report, start, nullptr, FILE_BEGIN))
        (void)WriteFile(report, &result, sizeof result, &written, nullptr);
}

bool readAt(HANDLE file, LONGLONG offset, char* into, DWORD size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    return ReadFile(file, into, size, &got, &at) && got == size;
}

// A PNG that the engine has finished (WholePng.h), read at both ends.
bool pictureIsWhole(const std::wstring& name) {
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    char start[kPngSignature.size()];
    char end[kPngEnd.size()];
    const bool whole =
        GetFileSizeEx(file, &size) &&
        size.QuadPart >= static_cast<LONGLONG>(sizeof start + sizeof end) &&
        readAt(file, 0, start, sizeof start) &&
        readAt(file, size.QuadPart - static_cast<LONGLONG>(sizeof end), end, sizeof end) &&
        wholePng({start, sizeof start}, {end, sizeof end});
    CloseHandle(file);
    return whole;
}

// What the engine said, as kept, from the start of the file.
std::string keptMessages(HANDLE messages) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(messages, &size)) return {};
    const LONGLONG from = size.QuadPart > kMostRead ? size.QuadPart - kMostRead : 0;
    std::string text(static_cast<std::size_t>(size.QuadPart - from), '\0');
    return readAt(messages, from, text.data(), static_cast<DWORD>(text.size())) ? text
                                                                                : std::string{};
}

struct Plan {
    HANDLE report;
    HANDLE messages;
    HANDLE progress;
    HANDLE cancel;
    std::wstring temporary;
    std::wstring picture;
    std::wstring state;
    std::wstring sceneCopy;
    std::vector<std::wstring> povray;  // the program and its arguments
};

void removeLeftovers(const Plan& plan) {
    (void)DeleteFileW(plan.state.c_str());
    if (!plan.sceneCopy.empty()) (void)DeleteFileW(plan.sceneCopy.c_str());
}

// Starts the engine with its messages (standard output and error) going to
// `messages`, and no input.
bool startPovray(const Plan& plan, HANDLE messages, PROCESS_INFORMATION& process) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE none = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = none;
    startup.hStdOutput = messages;
    startup.hStdError = messages;
    std::wstring line = win::commandLine(plan.povray);
    const bool started =
        CreateProcessW(plan.povray.front().c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process) != 0;
    const DWORD error = GetLastError();
    if (none != INVALID_HANDLE_VALUE) CloseHandle(none);
    SetLastError(error);
    return started;
}

void writeProgress(HANDLE file, const KeeperProgress& progress) {
    OVERLAPPED at{};
    DWORD written = 0;
    (void)WriteFile(file, &progress, sizeof progress, &written, &at);
}

// Ends the engine once Torvek sets the cancel event; runs beside the
// reading of its messages, which then end.
struct Canceller {
    HANDLE cancel;
    HANDLE engine;
};

DWORD WINAPI endOnCancel(void* given) {
    const auto* canceller = static_cast<const Canceller*>(given);
    const HANDLE both[] = {canceller->cancel, canceller->engine};
    if (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0)
        (void)TerminateProcess(canceller->engine, 1);
    return 0;
}

int keep(const Plan& plan) {
    KeeperReport result;
    // Neither of Torvek's files goes on to the engine.
    (void)SetHandleInformation(plan.report, HANDLE_FLAG_INHERIT, 0);
    (void)SetHandleInformation(plan.messages, HANDLE_FLAG_INHERIT, 0);
    (void)SetHandleInformation(plan.progress, HANDLE_FLAG_INHERIT, 0);
    (void)SetHandleInformation(plan.cancel, HANDLE_FLAG_INHERIT, 0);

    // The engine's messages come through a pipe, so that only what a report
    // can use is kept.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE fromPovray = nullptr;
    HANDLE toKeeper = nullptr;
    PROCESS_INFORMATION process{};
    const bool piped = CreatePipe(&fromPovray, &toKeeper, &inherited, 0) != 0;
    if (piped) (void)SetHandleInformation(fromPovray, HANDLE_FLAG_INHERIT, 0);
    if (!piped || !startPovray(plan, toKeeper, process)) {
        result.stage = KeeperReport::NotStarted;
        result.error = static_cast<int>(GetLastError());
        (void)DeleteFileW(plan.temporary.c_str());
        removeLeftovers(plan);
        writeReport(plan.report, result);
        return 0;
    }
    CloseHandle(process.hThread);
    CloseHandle(toKeeper);
    Canceller canceller{plan.cancel, process.hProcess};
    const HANDLE cancelling = CreateThread(nullptr, 0, endOnCancel, &canceller, 0, nullptr);

    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(plan.messages), _O_BINARY);
    KeptMessages messages(fd);
    ProgressLines progressLines;
    KeeperProgress progress;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(fromPovray, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        messages.add(buffer, got);
        if (progressLines.add({buffer, got})) {
            progress.done = progressLines.done();
            progress.total = progressLines.total();
            writeProgress(plan.progress, progress);
        }
    }
    CloseHandle(fromPovray);
    (void)WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (!GetExitCodeProcess(process.hProcess, &status)) status = 1;
    // The engine has ended: the canceller's wait ends with it.
    if (cancelling) {
        (void)WaitForSingleObject(cancelling, INFINITE);
        CloseHandle(cancelling);
    }
    CloseHandle(process.hProcess);
    messages.finish();

    removeLeftovers(plan);
    const bool succeeded = status == 0 && povrayErrors(keptMessages(plan.messages)).empty();
    if (succeeded && pictureIsWhole(plan.temporary)) {
        // The identity of the file put in place, which a move keeps: Torvek
        // tells it by this from any file put under its name later.
        const HANDLE placed =
            CreateFileW(plan.temporary.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        BY_HANDLE_FILE_INFORMATION information{};
        if (placed != INVALID_HANDLE_VALUE) {
            if (GetFileInformationByHandle(placed, &information)) {
                result.pictureDevice = information.dwVolumeSerialNumber;
                result.pictureFile =
                    (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                    information.nFileIndexLow;
            }
            CloseHandle(placed);
        }
        if (MoveFileExW(plan.temporary.c_str(), plan.picture.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            result.picture = KeeperReport::Placed;
        } else {
            result.error = static_cast<int>(GetLastError());
            result.picture = KeeperReport::NotPlaced;
            (void)DeleteFileW(plan.temporary.c_str());
        }
    } else {
        (void)DeleteFileW(plan.temporary.c_str());
    }
    result.stage = KeeperReport::Ran;
    result.waitStatus = static_cast<int>(status);
    writeReport(plan.report, result);
    return 0;
}

}  // namespace
}  // namespace torvek

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 9) return 2;
    std::vector<std::wstring> all(arguments, arguments + count);
    LocalFree(arguments);
    std::string temporary;
    for (wchar_t c : all[5]) temporary += static_cast<char>(c);  // a name of Torvek's, ASCII
    std::wstring state;
    for (char c : torvek::povrayStateFile(temporary)) state += static_cast<wchar_t>(c);
    const torvek::Plan plan{torvek::handleOf(all[1]),
                            torvek::handleOf(all[2]),
                            torvek::handleOf(all[3]),
                            torvek::handleOf(all[4]),
                            all[5],
                            all[6],
                            state,
                            all[7],
                            std::vector<std::wstring>(all.begin() + 8, all.end())};
    return torvek::keep(plan);
}
