#pragma once

#include <QString>

namespace torvek {

// The POV-Ray program the renders and the live preview start.
// - A build configured with the engine of its own (TORVEK_POVRAY_ENGINE)
//   uses that engine, POV-Ray's own console program with Torvek's patches
//   (engine/ in the source), found as the keeper is (ProgramFile.h): beside
//   a copy of the program only where nobody but this user and root can
//   change the way, else the installed one in libexec/torvek, else, for a
//   program run from its build tree, the one in that tree. It is never
//   swapped for another povray: when it is missing, the render says so.
// - Any other build uses the povray on the PATH (Debian's /usr/bin/povray).
// `program` is empty when there is none; `whyMissing` then says, in the
// user's language, what is missing (and which file was there and not used).
struct PovrayEngine {
    QString program;
    QString whyMissing;
};
PovrayEngine povrayEngine();

}  // namespace torvek
