// Scene files on Windows, with Qt's own file classes: read whole after a
// look at what the name is, saved with Qt's replace (SceneFile.h).
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "host/SceneFileParts.h"

namespace torvek::scene_file {
namespace {

// A write can stop short without an error (at a file-size limit, on a full
// disk); the next one then tells why.
bool writeAll(QSaveFile& file, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0) return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

}  // namespace

// File names are Unicode here; `name` is their UTF-8, `path` the same.
SceneFileBytes readRegularFile(const QByteArray&, const QString& path, qint64 sizeLimit) {
    QFileInfo info(path);
    if (!info.exists()) return {{}, cannotOpen(path, Text::tr("there is no such file."))};
    if (!info.isFile()) return {{}, notAFile(path, info.isDir())};
    if (info.size() > sizeLimit) return {{}, tooLarge(path, info.size(), sizeLimit)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {{}, cannotOpen(path, file.errorString())};
    SceneFileBytes result{file.readAll(), {}};
    if (file.error() != QFileDevice::NoError) return {{}, cannotOpen(path, file.errorString())};
    if (result.bytes.size() > sizeLimit)
        return {{}, tooLarge(path, result.bytes.size(), sizeLimit)};
    return result;
}

// Qt's own replace: the old file stays unless commit() succeeds. Nothing
// is kept for a render: POV-Ray for Windows reads the scene itself.
// A file's identity is not kept here: QSaveFile always puts a new file in
// the old one's place.
QString writeFile(const QByteArray&, const QString& path, const Parts& parts,
                  std::shared_ptr<SavedScene>*, FileIdentity*) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return cannotSave(path, file.errorString());
    if (!writeAll(file, parts.prefix) || !writeAll(file, parts.text) || !file.flush())
        return cannotSave(path, file.errorString());
    if (!file.commit()) return cannotSave(path, file.errorString());
    return {};
}

}  // namespace torvek::scene_file
