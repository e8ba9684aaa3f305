#pragma once

// The render keeper, `torvek-render-keeper`: a small program of its own that
// Torvek starts for each render (RenderJobs.h). It starts povray, waits for
// it, puts the picture in place and leaves a report; it outlives Torvek when
// Torvek is closed first.
//
//   torvek-render-keeper TEMPORARY PICTURE EARLY WORKPLACE POVRAY [ARGUMENT...]
//
// File descriptor 4 holds the scene's folder, where povray works: the
// keeper holds on to it, so that a folder moved or renamed while povray
// runs still gets its picture. A WORKPLACE that is not empty names a
// private folder in the folder of descriptor 5 for povray to work in
// instead (a scene in a folder that others can write to, PovrayLaunch.h):
// it must be this user's alone, povray then reaches the scene's folder
// through /proc/self/fd/4, and the keeper removes the workplace at the end. TEMPORARY is the name
// (in that folder) of the file povray writes the picture to, PICTURE the picture's final name
// there. EARLY ("1" or "0"): put the picture in place as soon as it is whole, while povray's window
// still shows it. POVRAY and its arguments are started as they are, never through a shell. Standard
// input is povray's; standard output and standard error take povray's messages; file descriptor 3
// takes the KeeperReport, and file descriptor 9 the KeeperProgress while povray runs
// (RenderProgress.h).
//
// Whatever the end, povray's render state file (TEMPORARY with ".pov-state"
// for ".png", which povray writes for a later continued trace and leaves
// behind when it fails or is stopped) and an unused TEMPORARY are removed.
// SIGTERM, SIGINT and SIGHUP to the keeper are passed on to povray, which
// then cancels its render; the keeper still cleans up after it. One that
// comes before povray is started reaches povray as soon as it is (Torvek
// starts the keeper with the three blocked, so none comes before the
// keeper can pass it on).

#include <string>
#include <string_view>

namespace torvek {

struct KeeperReport {
    enum Stage : int { NotWritten, NoFolder, NotStarted, Ran };
    enum Picture : int { Discarded, Placed, NotPlaced };
    int stage = NotWritten;
    int error = 0;       // errno of NoFolder, NotStarted and NotPlaced
    int waitStatus = 0;  // povray's, as waitpid gives it
    int picture = Discarded;
};

inline constexpr int kKeeperReportFd = 3;
inline constexpr int kKeeperFolderFd = 4;
inline constexpr int kKeeperWorkplaceParentFd = 5;
// The scene's folder as povray, working elsewhere, reaches it.
inline constexpr const char* kKeeperFolderPath = "/proc/self/fd/4/";

// The render state file povray 3.7 keeps beside a picture it writes:
// "x.png" gives "x.pov-state".
inline std::string povrayStateFile(std::string_view picture) {
    const auto dot = picture.rfind('.');
    if (dot != std::string_view::npos && dot > 0) picture = picture.substr(0, dot);
    return std::string(picture) + ".pov-state";
}

}  // namespace torvek
