#pragma once

#include <QFileInfo>
#include <QString>

namespace torvek {

// A file Torvek brings along, as the running program finds it: the
// installed one, at `installedPath` relative to the program's own folder,
// else `treePath` in the build or source tree (a program run from there);
// the first of the two that `usable` takes, or empty when neither does.
QString programFile(const QString& installedPath, const QString& treePath,
                    bool (*usable)(const QFileInfo&));

}  // namespace torvek
