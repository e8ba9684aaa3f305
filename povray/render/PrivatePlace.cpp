#include "povray/render/PrivatePlace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>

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
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        if (open) *open = QStringLiteral("~/.cache");
        return {};
    }
    const QString place = cache + QStringLiteral("/torvek");
    for (const QString& folder : {cache, place}) {
        (void)::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    return ownedAllTheWay(place, open) ? place : QString();
}

bool othersCanWrite(int folderFd) {
    struct stat status {};
    if (::fstat(folderFd, &status) != 0) return true;
    if (status.st_uid != ::getuid() && status.st_uid != 0) return true;
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace torvek
