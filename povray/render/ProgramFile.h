#pragma once

#include <QFileInfo>
#include <QString>

namespace torvek {

// A file Torvek brings along, as the running program finds it, the first
// of these that `usable` takes:
// - the one beside the program, at `besidePath` relative to the program's
//   own folder, but only when nobody but this user and root can change
//   that way (OwnedPath.h), nor, for a folder, anything inside it: under a
//   folder another user can write to, whatever lies beside a copy of the
//   program could be theirs, and so could a file of theirs in a folder of
//   the user's;
// - the installed one, at the absolute `installedPath`, on the same
//   condition;
// - `treePath` in the build or source tree, but only for a program that runs
//   from inside its own build tree (a copied or installed one never looks
//   there: another user may have made that path).
// Empty when none is; `refused` then names, when there was one, the file
// that was there and not taken, and the folder or file others can change.
struct ProgramFileRefusal {
    QString file;
    QString open;
};
QString programFile(const QString& besidePath, const QString& installedPath,
                    const QString& treePath, bool (*usable)(const QFileInfo&),
                    ProgramFileRefusal* refused = nullptr);

// Whether the running program lies inside the build tree it was built in;
// always false for a package build.
bool runsFromBuildTree();

}  // namespace torvek
