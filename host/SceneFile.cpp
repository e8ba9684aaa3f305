#include "SceneFile.h"

#include <new>

#include "SceneFileParts.h"

// What every platform shares: the messages, the size limit, and running out
// of memory. The platform's own reading and writing are SceneFilePosix.cpp
// and SceneFileWin.cpp.
namespace torvek {
namespace scene_file {

QString cannotOpen(const QString& path, const QString& reason) {
    return QStringLiteral("Could not open %1: %2").arg(path, reason);
}

QString megabytes(qint64 bytes) {
    constexpr qint64 mb = 1024 * 1024;
    return QString::number((bytes + mb - 1) / mb) + QStringLiteral(" MB");
}

QString tooLarge(const QString& path, qint64 size, qint64 limit) {
    return cannotOpen(path, QStringLiteral("the file is %1, and the editor takes files up to %2.")
                                .arg(megabytes(size), megabytes(limit)));
}

QString notAFileReason(bool folder) {
    return folder ? QStringLiteral("it is a folder, not a file.")
                  : QStringLiteral("it is a device, a pipe or a socket, not a file.");
}

QString notAFile(const QString& path, bool folder) {
    return cannotOpen(path, notAFileReason(folder));
}
QString cannotSave(const QString& path, const QString& reason) {
    return QStringLiteral("Could not save %1: %2").arg(path, reason);
}

}  // namespace scene_file

using namespace scene_file;

SceneFileBytes readSceneFile(const QString& path, qint64 sizeLimit) {
    try {
        return readRegularFile(path, sizeLimit);
    } catch (const std::bad_alloc&) {
        return {{}, cannotOpen(path, QStringLiteral("there is not enough memory for it."))};
    }
}

QString writeSceneFile(const QString& path, QByteArrayView prefix, QByteArrayView text,
                       qint64 sizeLimit) {
    const Parts parts{prefix, text};
    // What could not be opened again is not written.
    if (parts.size() > sizeLimit) {
        return cannotSave(path,
                          QStringLiteral("the text is %1, and the editor opens files up to %2.")
                              .arg(megabytes(parts.size()), megabytes(sizeLimit)));
    }
    try {
        return writeFile(path, parts);
    } catch (const std::bad_alloc&) {
        return cannotSave(path, QStringLiteral("there is not enough memory for it."));
    }
}

}  // namespace torvek
