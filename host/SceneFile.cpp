#include "SceneFile.h"

#include <new>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>
#endif
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif

namespace torvek {
namespace {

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

#ifdef Q_OS_UNIX

QString systemReason(int error) { return qt_error_string(error) + QLatin1Char('.'); }

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Gives the error that closing reports, which some file systems keep
    // for last.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int fd_;
};

// Everything the descriptor still gives, up to limit + 1 bytes so that a
// file that grew past the limit is noticed.
bool readAll(int fd, qint64 expected, qint64 limit, QByteArray& out, int& error) {
    qint64 capacity = std::min(expected, limit) + 1;
    out.resize(capacity);
    qint64 filled = 0;
    for (;;) {
        if (filled == capacity) {
            if (capacity > limit) break;
            capacity = std::min(capacity * 2, limit + 1);
            out.resize(capacity);
        }
        ssize_t n = ::read(fd, out.data() + filled, static_cast<size_t>(capacity - filled));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0) break;
        filled += n;
    }
    out.resize(filled);
    return true;
}

SceneFileBytes readRegularFile(const QString& path, qint64 sizeLimit) {
    const QByteArray name = QFile::encodeName(path);
    // Look before opening: opening a FIFO waits for a writer, and opening a
    // device can have effects of its own.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) return {{}, cannotOpen(path, systemReason(errno))};
    if (!S_ISREG(st.st_mode)) return {{}, notAFile(path, S_ISDIR(st.st_mode))};
    if (st.st_size > sizeLimit) return {{}, tooLarge(path, st.st_size, sizeLimit)};

    // Non-blocking, and checked again, in case the name changed meanwhile.
    Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return {{}, cannotOpen(path, systemReason(errno))};
    if (::fstat(fd.get(), &st) != 0) return {{}, cannotOpen(path, systemReason(errno))};
    if (!S_ISREG(st.st_mode)) return {{}, notAFile(path, S_ISDIR(st.st_mode))};

    SceneFileBytes result;
    int error = 0;
    if (!readAll(fd.get(), st.st_size, sizeLimit, result.bytes, error)) {
        return {{}, cannotOpen(path, systemReason(error))};
    }
    if (result.bytes.size() > sizeLimit)
        return {{}, tooLarge(path, result.bytes.size(), sizeLimit)};
    return result;
}

#else

SceneFileBytes readRegularFile(const QString& path, qint64 sizeLimit) {
    QFileInfo info(path);
    if (!info.exists()) return {{}, cannotOpen(path, QStringLiteral("there is no such file."))};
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

#endif

QString cannotSave(const QString& path, const QString& reason) {
    return QStringLiteral("Could not save %1: %2").arg(path, reason);
}

// The text to save, in the two pieces the editor hands over.
struct Parts {
    QByteArrayView prefix;
    QByteArrayView text;
    qint64 size() const { return prefix.size() + text.size(); }
};

#ifdef Q_OS_UNIX

int lastError() { return errno ? errno : EIO; }

// Every byte, however many calls it takes: a write can stop short without
// an error (on a full disk, at a file-size limit), and the next call says
// why.
int writeAt(int fd, QByteArrayView bytes, off_t at) {
    while (!bytes.isEmpty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), static_cast<size_t>(bytes.size()), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError();
        if (n == 0) return EIO;
        bytes = bytes.sliced(n);
        at += n;
    }
    return 0;
}

int writeParts(int fd, const Parts& parts) {
    if (int e = writeAt(fd, parts.prefix, 0)) return e;
    return writeAt(fd, parts.text, static_cast<off_t>(parts.prefix.size()));
}

int syncFile(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return lastError();
    }
    return 0;
}

// Copies the whole of one file over the start of another.
int copyBytes(int from, int to) {
    std::vector<char> buffer(256 * 1024);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError();
        if (n == 0) return 0;
        if (int e = writeAt(to, QByteArrayView(buffer.data(), n), at)) return e;
        at += n;
    }
}

QByteArray folderOf(const QByteArray& name) {
    const qsizetype slash = name.lastIndexOf('/');
    if (slash < 0) return ".";
    return slash == 0 ? QByteArray("/") : name.left(slash);
}

// A symbolic link stays as it is: the file it leads to is saved, also one
// that does not exist yet. A loop is left to fail with ELOOP.
QByteArray followLinks(QByteArray name) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(name.constData(), target.data(), target.size());
        if (n < 0) break;
        target.resize(n);
        name = target.startsWith('/') ? target : folderOf(name) + '/' + target;
    }
    return name;
}

// A name of our own in the folder: short, so that it fits beside a file
// whose name has the longest length allowed.
QByteArray temporaryName(const QByteArray& folder) {
    return folder + "/.torvek-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
           ".tmp";
}

// Extended attributes, ACLs among them (system.posix_acl_access).
using Attributes = std::vector<std::pair<QByteArray, QByteArray>>;

#ifdef Q_OS_LINUX
int readAttributes(const QByteArray& name, Attributes& out) {
    ssize_t size = ::listxattr(name.constData(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : lastError();
    QByteArray keys(size, '\0');
    size = ::listxattr(name.constData(), keys.data(), keys.size());
    if (size < 0) return lastError();
    for (qsizetype at = 0; at < size; at += qstrlen(keys.constData() + at) + 1) {
        const char* key = keys.constData() + at;
        ssize_t length = ::getxattr(name.constData(), key, nullptr, 0);
        if (length < 0) return lastError();
        QByteArray value(length, '\0');
        length = ::getxattr(name.constData(), key, value.data(), value.size());
        if (length < 0) return lastError();
        value.resize(length);
        out.emplace_back(key, value);
    }
    return 0;
}

int writeAttributes(int fd, const Attributes& attributes) {
    for (const auto& [key, value] : attributes) {
        if (::fsetxattr(fd, key.constData(), value.constData(), value.size(), 0) != 0)
            return lastError();
    }
    return 0;
}
#else
int readAttributes(const QByteArray&, Attributes&) { return 0; }
int writeAttributes(int, const Attributes&) { return 0; }
#endif

// What the path leads to, looked at before anything is opened: opening a
// FIFO would wait for a reader, and a device can have effects of its own.
struct Target {
    QByteArray name;  // with symbolic links followed
    bool exists = false;
    struct stat st {};
};

// The new file beside the old one. Where the system can, it has no name
// until it is complete, so a program killed while writing leaves nothing
// behind; it then gets a name only for the moment of the rename.
class Temporary {
public:
    explicit Temporary(QByteArray folder) : folder_(std::move(folder)) {}
    ~Temporary() {
        if (!name_.isEmpty()) ::unlink(name_.constData());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int fd() const { return fd_.get(); }

    int create(mode_t mode) {
#ifdef O_TMPFILE
        if (::access("/proc/self/fd", X_OK) == 0) {
            fd_.reset(::open(folder_.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (fd_.get() >= 0) return 0;
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return lastError();
        }
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = temporaryName(folder_);
            fd_.reset(::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
            if (fd_.get() >= 0) {
                name_ = name;
                return 0;
            }
            if (errno != EEXIST) return lastError();
        }
        return EEXIST;
    }

    // Puts the complete file in the target's place.
    int replace(const QByteArray& target) {
        for (int attempt = 0; name_.isEmpty() && attempt < 100; ++attempt) {
            const QByteArray name = temporaryName(folder_);
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_.get());
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(),
                         AT_SYMLINK_FOLLOW) == 0) {
                name_ = name;
            } else if (errno != EEXIST) {
                return lastError();
            }
        }
        if (name_.isEmpty()) return EEXIST;
        if (int e = fd_.close()) return e;
        if (::rename(name_.constData(), target.constData()) != 0) return lastError();
        name_.clear();
        return 0;
    }

private:
    QByteArray folder_;
    QByteArray name_;  // while a named temporary exists
    Descriptor fd_{-1};
};

// Makes the new file's owner, group, mode, ACLs and attributes those of the
// old one; false when that is not possible, for example when the saver
// does not own the file.
bool takeIdentity(int fd, const Target& target) {
    Attributes attributes;
    return readAttributes(target.name, attributes) == 0 &&
           ::fchown(fd, target.st.st_uid, target.st.st_gid) == 0 &&
           ::fchmod(fd, target.st.st_mode & 07777) == 0 && writeAttributes(fd, attributes) == 0;
}

// Writes a new file and renames it over the old one, which stays as it was
// unless everything worked. Sets keepsIdentity to false, and changes
// nothing, when the new file could not be the old one's equal.
int replaceWhole(const Target& target, const Parts& parts, bool& keepsIdentity) {
    const QByteArray folder = folderOf(target.name);
    Temporary temporary(folder);
    if (int e = temporary.create(target.exists ? 0600 : 0666)) return e;
    if (target.exists && !takeIdentity(temporary.fd(), target)) {
        keepsIdentity = false;
        return 0;
    }
    if (int e = writeParts(temporary.fd(), parts)) return e;
    if (int e = syncFile(temporary.fd())) return e;
    if (int e = temporary.replace(target.name)) {
        // A mount point (a file bound into a container) cannot be renamed over.
        if (e == EBUSY && target.exists) keepsIdentity = false;
        return e;
    }
    // The rename is done; a folder that cannot be synced changes nothing.
    Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return 0;
}

// A copy of the old bytes, kept while they are overwritten: beside the file
// as "<name>.torvek-backup" where that is possible, else in a private file
// in the temporary folder. A program killed while writing leaves it behind,
// holding the old text.
class Backup {
public:
    ~Backup() {
        if (!name_.isEmpty() && !keep_) ::unlink(name_.constData());
    }

    const QByteArray& name() const { return name_; }
    int fd() const { return fd_.get(); }
    void keep() { keep_ = true; }

    // Copies the file's bytes, trying beside it first.
    int create(const QByteArray& target, int from) {
        const QByteArray beside = target + ".torvek-backup";
        if (copyInto(beside,
                     ::open(beside.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600),
                     from) == 0)
            return 0;
        QByteArray elsewhere = QFile::encodeName(QDir::tempPath()) + "/torvek-backup-XXXXXX";
        return copyInto(elsewhere, ::mkstemp(elsewhere.data()), from);
    }

private:
    int copyInto(const QByteArray& name, int fd, int from) {
        if (fd < 0) return lastError();
        name_ = name;
        fd_.reset(fd);
        int error = copyBytes(from, fd);
        if (!error) error = syncFile(fd);
        if (error) {
            ::unlink(name_.constData());
            name_.clear();
            fd_.reset(-1);
        }
        return error;
    }

    QByteArray name_;
    Descriptor fd_{-1};
    bool keep_ = false;
};

int overwrite(int fd, const Parts& parts) {
    if (int e = writeParts(fd, parts)) return e;
    if (::ftruncate(fd, static_cast<off_t>(parts.size())) != 0) return lastError();
    return syncFile(fd);
}

int putBack(int fd, const Backup& backup, off_t size) {
    if (int e = copyBytes(backup.fd(), fd)) return e;
    if (::ftruncate(fd, size) != 0) return lastError();
    return syncFile(fd);
}

// For a file that a new one could not stand in for (it has other names,
// another owner): keeps a copy of the old bytes, writes the new ones over
// them and puts the old ones back on any failure.
QString writeInPlace(const QString& path, const Target& target, const Parts& parts) {
    Descriptor fd(::open(target.name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return cannotSave(path, systemReason(errno));
    if (!S_ISREG(st.st_mode)) return cannotSave(path, notAFileReason(S_ISDIR(st.st_mode)));

    Backup backup;
    int error = backup.create(target.name, fd.get());
#ifdef Q_OS_LINUX
    // Room for the new bytes before the old ones are touched, so that a full
    // disk shows here; not every file system can tell in advance.
    if (!error && parts.size() > st.st_size &&
        ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(parts.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        error = lastError();
    }
#endif
    if (error) return cannotSave(path, systemReason(error));

    error = overwrite(fd.get(), parts);
    if (!error) return {};
    if (putBack(fd.get(), backup, st.st_size) == 0) return cannotSave(path, systemReason(error));
    backup.keep();
    return cannotSave(
        path, systemReason(error) + QStringLiteral(" The old text could not be put back; a copy "
                                                   "of it is kept in %1.")
                                        .arg(QFile::decodeName(backup.name())));
}

QString writeFile(const QString& path, const Parts& parts) {
    Target target{followLinks(QFile::encodeName(path))};
    if (::stat(target.name.constData(), &target.st) == 0) {
        target.exists = true;
        if (!S_ISREG(target.st.st_mode))
            return cannotSave(path, notAFileReason(S_ISDIR(target.st.st_mode)));
        // A file the saver may not write stays, even where the folder would
        // let a new one take its place.
        if (::faccessat(AT_FDCWD, target.name.constData(), W_OK, AT_EACCESS) != 0)
            return cannotSave(path, systemReason(errno));
    } else if (errno != ENOENT) {
        return cannotSave(path, systemReason(errno));
    }

    // Other names of the file would keep the old text after a rename.
    if (!target.exists || target.st.st_nlink == 1) {
        bool keepsIdentity = true;
        const int error = replaceWhole(target, parts, keepsIdentity);
        if (keepsIdentity) return error ? cannotSave(path, systemReason(error)) : QString();
    }
    return writeInPlace(path, target, parts);
}

#else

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

// Elsewhere Qt's own replace: the old file stays unless commit() succeeds.
QString writeFile(const QString& path, const Parts& parts) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return cannotSave(path, file.errorString());
    if (!writeAll(file, parts.prefix) || !writeAll(file, parts.text) || !file.flush())
        return cannotSave(path, file.errorString());
    if (!file.commit()) return cannotSave(path, file.errorString());
    return {};
}

#endif
}  // namespace

SceneFileBytes readSceneFile(const QString& path, qint64 sizeLimit) {
    try {
        return readRegularFile(path, sizeLimit);
    } catch (const std::bad_alloc&) {
        return {{}, cannotOpen(path, QStringLiteral("there is not enough memory for it."))};
    }
}

QString writeSceneFile(const QString& path, QByteArrayView prefix, QByteArrayView text) {
    try {
        return writeFile(path, Parts{prefix, text});
    } catch (const std::bad_alloc&) {
        return cannotSave(path, QStringLiteral("there is not enough memory for it."));
    }
}

}  // namespace torvek
