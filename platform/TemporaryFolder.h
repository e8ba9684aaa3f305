#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace torvek {

// The temporary folder, $TMPDIR; one that is not a folder falls back to
// /tmp, as the system's own tools do (QDir::tempPath() is then empty or
// names nothing).
inline QString temporaryFolder() {
    const QString temporary = QDir::tempPath();
    if (!temporary.isEmpty() && QFileInfo(temporary).isDir()) return temporary;
    return QStringLiteral("/tmp");
}

}  // namespace torvek
