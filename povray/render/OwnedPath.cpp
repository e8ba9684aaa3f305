#include "povray/render/OwnedPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace torvek {
namespace {

bool othersMayChange(const struct stat& status) {
    if (status.st_uid != ::geteuid() && status.st_uid != 0) return true;
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !S_ISLNK(status.st_mode);
}

// Every name from the root down to the path itself, each looked at as it
// is (a link as a link): its owner and, for a folder, who may write to it.
bool ownedChain(const QString& cleanPath, QString* open) {
    const QStringList names = cleanPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = QStringLiteral("/");
    for (qsizetype i = -1; i < names.size(); ++i) {
        if (i >= 0) at = (i == 0 ? QString() : at) + QLatin1Char('/') + names[i];
        struct stat status {};
        if (::lstat(QFile::encodeName(at).constData(), &status) != 0 || othersMayChange(status)) {
            if (open) *open = at;
            return false;
        }
    }
    return true;
}

// Deeper than any include folder goes; only this user or root could have
// made a folder deeper (or a loop of links), so nothing below is looked at.
constexpr int kDepthLimit = 8;

bool ownedInsideAt(const QString& folder, QString* open, int depth) {
    if (depth > kDepthLimit) return true;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (!ownedAllTheWay(path, open)) return false;
        if (entry.isDir() && !ownedInsideAt(path, open, depth + 1)) return false;
    }
    return true;
}

}  // namespace

bool ownedInside(const QString& folder, QString* open) { return ownedInsideAt(folder, open, 0); }

bool ownedAllTheWay(const QString& path, QString* open) {
    const QString named = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!ownedChain(named, open)) return false;
    const QString real = QFileInfo(named).canonicalFilePath();
    if (real.isEmpty()) {
        if (open) *open = named;
        return false;
    }
    return real == named || ownedChain(real, open);
}

}  // namespace torvek
