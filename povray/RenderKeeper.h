#pragma once

// The render keeper, `torvek-render-keeper`: a small program of its own that
// Torvek starts for each render (RenderJobs.h). It starts povray, waits for
// it, puts the picture in place and leaves a report; it outlives Torvek when
// Torvek is closed first.
//
//   torvek-render-keeper FOLDER TEMPORARY PICTURE EARLY POVRAY [ARGUMENT...]
//
// FOLDER is where povray works, TEMPORARY the file povray writes the
// picture to and PICTURE the picture's final name (both absolute). EARLY
// ("1" or "0"): put the picture in place as soon as it is whole, while
// povray's window still shows it. POVRAY and its arguments are started as
// they are, never through a shell. Standard input is povray's; standard
// output and standard error take povray's messages; file descriptor 3
// takes the KeeperReport.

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

}  // namespace torvek
