#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>

namespace torvek {

// Whether a folder is fit to keep this user's files in: this user's or
// root's, and nobody else may rename or remove what is in it (no one else
// can write to it, or it is sticky, as /tmp is).
inline bool othersCannotRenameIn(const QString& folder) {
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    if (status.st_uid != ::geteuid() && status.st_uid != 0) return false;
    return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status.st_mode & S_ISVTX) != 0;
}

// The temporary folder, $TMPDIR. One that is no folder, or one where
// others could rename or remove this user's entries (another user's, or
// writable by others and not sticky), falls back to /tmp, as the system's
// own tools do for a missing one (QDir::tempPath() is then empty or names
// nothing).
inline QString temporaryFolder() {
    const QString temporary = QDir::tempPath();
    if (!temporary.isEmpty() && othersCannotRenameIn(temporary)) return temporary;
    return QStringLiteral("/tmp");
}

}  // namespace torvek
