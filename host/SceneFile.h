#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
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

// Which file a name led to when it was read or saved: on POSIX systems its
// device and inode, which stay the file's own whatever is renamed around it.
// Not known on Windows, and before a file was read or saved.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A whole file's bytes, or why it could not be read.
struct SceneFileBytes {
    QByteArray bytes;
    QString error;               // empty when the bytes were read
    FileIdentity identity = {};  // the file the bytes came from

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
//
// In a folder others can write to, anyone there may have put another file
// under the name since it was read (a hard link to a private file of the
// saver's, say). There nothing is written into a file but the one
// `identity` names (the one last read or saved under this name), and only
// when it has no other names: anything else under the name is replaced by
// a new file of the saver's, as any new file there is made, and stays as
// it was. A successful save sets `identity` to the file now under the name.
QString writeSceneFile(const QString& path, QByteArrayView prefix, QByteArrayView text,
                       qint64 sizeLimit = kSceneFileSizeLimit, FileIdentity* identity = nullptr);
// The same for a name in the file system's own bytes, which need not be
// UTF-8; messages show it as readSceneFileNamed does. With `saved`, a
// successful save on a POSIX system also gives what the render that follows
// it needs (SavedScene.h): the folder it wrote in and the bytes it wrote.
QString writeSceneFileNamed(const QByteArray& name, QByteArrayView prefix, QByteArrayView text,
                            qint64 sizeLimit = kSceneFileSizeLimit,
                            std::shared_ptr<SavedScene>* saved = nullptr,
                            FileIdentity* identity = nullptr);

}  // namespace torvek
