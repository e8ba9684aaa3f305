#include "povray/render/PrivatePlace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "platform/TemporaryFolder.h"
#include "povray/render/OwnedPath.h"

namespace torvek {
namespace {

// The runtime folder, when it is this user's alone, as it must be; else empty.
QString privateRuntimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.startsWith('/')) return {};
    struct stat status {};
    if (::stat(runtime.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
        status.st_uid == ::getuid() && (status.st_mode & 077) == 0) {
        return QFile::decodeName(runtime);
    }
    return {};
}

}  // namespace

QString privatePlaceParent() {
    // The runtime folder holds what lives only as long as the session.
    const QString runtime = privateRuntimeFolder();
    return runtime.isEmpty() ? temporaryFolder() : runtime;
}

QString renderWorkplaceParent(QString* open) {
    const QString runtime = privateRuntimeFolder();
    if (!runtime.isEmpty() && ownedAllTheWay(runtime)) return runtime;
    // Not the temporary folder: its own parent, or itself, is open to all.
    // The cache folder, as XDG_CACHE_HOME names it, else ~/.cache when
    // XDG_CACHE_HOME leads through a folder others can change.
    QStringList caches;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) caches << cache;
    const QString homeCache = QDir::homePath() + QStringLiteral("/.cache");
    if (QDir::homePath() != QDir::rootPath() && !caches.contains(homeCache)) caches << homeCache;
    if (caches.isEmpty()) {
        if (open) *open = QStringLiteral("~/.cache");
        return {};
    }
    QString firstOpen;
    for (const QString& candidate : caches) {
        const QString place = candidate + QStringLiteral("/torvek");
        // Nothing is made where others could change the way to it.
        QString openHere;
        if (ownedAllTheWay(QFileInfo(candidate).path(), &openHere)) {
            for (const QString& folder : {candidate, place}) {
                (void)::mkdir(QFile::encodeName(folder).constData(), 0700);
            }
            if (ownedAllTheWay(place, &openHere)) return place;
        }
        if (firstOpen.isEmpty()) firstOpen = openHere;
    }
    if (open) *open = firstOpen;
    return {};
}

bool othersCanWrite(int folderFd) {
    struct stat status {};
    if (::fstat(folderFd, &status) != 0) return true;
    if (status.st_uid != ::getuid() && status.st_uid != 0) return true;
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace torvek
