#pragma once

#include <QFileInfo>
#include <QString>

namespace torvek {

// A file Torvek brings along, as the running program finds it: the
// installed one, at `installedPath` relative to the program's own folder,
// else `treePath` in the build or source tree, but only for a program that
// runs from inside its own build tree (a copied or installed one never
// looks there: another user may have made that path); the first of the
// two that `usable` takes, or empty when neither does.
QString programFile(const QString& installedPath, const QString& treePath,
                    bool (*usable)(const QFileInfo&));

// Whether the running program lies inside the build tree it was built in;
// always false for a package build.
bool runsFromBuildTree();

}  // namespace torvek
