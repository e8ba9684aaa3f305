#include "povray/render/PrivatePlace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "platform/TemporaryFolder.h"

namespace torvek {

QString privatePlaceParent() {
    // The runtime folder holds what lives only as long as the session, and
    // only when it is this user's alone, as it must be.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/')) {
        struct stat status {};
        if (::stat(runtime.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
            status.st_uid == ::getuid() && (status.st_mode & 077) == 0) {
            return QFile::decodeName(runtime);
        }
    }
    return temporaryFolder();
}

bool othersCanWrite(int folderFd) {
    struct stat status {};
    if (::fstat(folderFd, &status) != 0) return true;
    if (status.st_uid != ::getuid() && status.st_uid != 0) return true;
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace torvek
