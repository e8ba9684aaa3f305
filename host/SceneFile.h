#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace torvek {

struct SavedScene;

// Files larger than this are refused, and so are larger texts on saving.
// Measured on a current PC, the editor needs about 5.5 times a file's size
// in memory while loading it and takes 1 s per 100 MB: at this limit 1.4 GB
// and about 2.5 s. A file of line ends alone, every byte a line, needs about
// 10.5 times its size and 7 s per 100 MB: 2.7 GB and 18 s. (Scintilla's
// positions also stop at 2 GB.)
inline constexpr qint64 kSceneFileSizeLimit = qint64{256} * 1024 * 1024;

// A whole file's bytes, or why it could not be read.
struct SceneFileBytes {
    QByteArray bytes;
    QString error;  // empty when the bytes were read

    bool ok() const { return error.isEmpty(); }
};

// Reads a regular file whole. Folders, devices, pipes and sockets are
// refused before anything is read from them, so a FIFO or /dev/zero cannot
// block or fill memory; so is a file larger than sizeLimit.
SceneFileBytes readSceneFile(const QString& path, qint64 sizeLimit = kSceneFileSizeLimit);
// The same for a name in the file system's own bytes, which need not be
// UTF-8 (on POSIX systems a name is any bytes but '/' and NUL); messages
// show it decoded, with U+FFFD for the bytes that are no UTF-8.
SceneFileBytes readSceneFileNamed(const QByteArray& name, qint64 sizeLimit = kSceneFileSizeLimit);

// Saves prefix + text under path, following symbolic links, but only those
// that are the saver's own or root's, or that lie in a folder nobody else
// can write to: another user's link where others can write is refused. Usually a new
// file, given the old one's owner, group, mode, ACL (or none) and extended
// attributes, is renamed over it; where it could not be the old one's equal
// (other hard links, another owner) the file is written in place, with a
// copy of its old bytes that goes back on any failure. Every failed write
// or sync is a failure, and leaves the old file as it was; folders, pipes,
// sockets and devices are refused unopened, and so is a text larger than
// sizeLimit, which could not be opened again. Gives an empty string on
// success, else a message that names the file and the system's reason.
QString writeSceneFile(const QString& path, QByteArrayView prefix, QByteArrayView text,
                       qint64 sizeLimit = kSceneFileSizeLimit);
// The same for a name in the file system's own bytes, which need not be
// UTF-8; messages show it as readSceneFileNamed does. With `saved`, a
// successful save on a POSIX system also gives what the render that follows
// it needs (SavedScene.h): the folder it wrote in and the bytes it wrote.
QString writeSceneFileNamed(const QByteArray& name, QByteArrayView prefix, QByteArrayView text,
                            qint64 sizeLimit = kSceneFileSizeLimit,
                            std::shared_ptr<SavedScene>* saved = nullptr);

}  // namespace torvek
