#pragma once

// The render keeper, `torvek-render-keeper`: a small program of its own that
// Torvek starts for each render (RenderJobs.h). It starts povray, waits for
// it, puts the picture in place and leaves a report; it outlives Torvek when
// Torvek is closed first.
//
//   torvek-render-keeper TEMPORARY PICTURE EARLY WORKPLACE APART POVRAY [ARGUMENT...]
//
// File descriptor 4 holds the scene's folder: the keeper holds on to it,
// so that a folder moved or renamed while povray runs still gets its
// picture, and reaches it by that descriptor alone. WORKPLACE, given when
// povray works apart, names a private folder in the folder of descriptor
// 5, made for this render: it must be this user's alone (mode 0700), and
// it holds a folder "work" of the same kind. povray writes the picture,
// TEMPORARY, and its render state file in the folder it works in
// (POV-Ray's own I/O rules let it write there). With APART "1" (a scene in
// a folder that others can write to, PovrayLaunch.h) that is "work",
// whose parent is the workplace, so that "../" leads nowhere another user
// can write, and nothing povray writes is opened by name where others
// could put a link; with "0" it is the scene's folder, which nobody else
// can write to. PICTURE is the picture's final name in the scene's folder:
// the keeper moves the whole picture there through the folder's
// descriptor, by a rename that replaces whatever is under that name and
// never follows a link (from a copy in the folder made under a fresh name
// when the workplace is on another file system). EARLY ("1" or "0"): put
// the picture in place as soon as it is whole, while povray's window still
// shows it. POVRAY and its arguments are started as they are, never
// through a shell. Standard input is povray's; standard output and
// standard error take povray's messages; file descriptor 3 takes the
// KeeperReport, and file descriptor 9 the KeeperProgress while povray runs
// (RenderProgress.h).
//
// Whatever the end, the workplace goes with everything in it, removed
// through the descriptors held since the start: a folder another user put
// under its name meanwhile is never entered nor removed. SIGTERM, SIGINT
// and SIGHUP to the keeper are passed on to povray, which then cancels its
// render; the keeper still cleans up after it. One that comes before
// povray is started reaches povray as soon as it is (Torvek starts the
// keeper with the three blocked, so none comes before the keeper can pass
// it on).

#include <cstdint>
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
    // Placed: the identity of the file put in place (its device and inode;
    // on Windows its volume's serial number and its file index), by which
    // Torvek tells it from any file put under its name later.
    std::uint64_t pictureDevice = 0;
    std::uint64_t pictureFile = 0;
};

inline constexpr int kKeeperReportFd = 3;
inline constexpr int kKeeperFolderFd = 4;
inline constexpr int kKeeperWorkplaceParentFd = 5;
// The keeper's own: the workplace, and the folder povray works in apart.
inline constexpr int kKeeperWorkplaceFd = 6;
inline constexpr int kKeeperWorkFd = 7;
// The folder povray works in when it works apart, inside the workplace.
inline constexpr const char* kKeeperWorkName = "work";

// The render state file povray 3.7 keeps beside a picture it writes:
// "x.png" gives "x.pov-state".
inline std::string povrayStateFile(std::string_view picture) {
    const auto dot = picture.rfind('.');
    if (dot != std::string_view::npos && dot > 0) picture = picture.substr(0, dot);
    return std::string(picture) + ".pov-state";
}

}  // namespace torvek
