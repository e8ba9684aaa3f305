// Scene files on POSIX systems: read through a descriptor that is checked
// before anything is read, saved by replacing the file with a new one that
// keeps its owner, mode, ACLs and attributes, or in place with a copy of the
// old bytes (SceneFile.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <acl/libacl.h>
#include <attr/libattr.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "host/SceneFileParts.h"
#include "platform/FreeName.h"
#include "platform/SavedScene.h"
#include "platform/SealedCopy.h"
#include "platform/TemporaryFolder.h"
#include "platform/UniqueFd.h"

namespace torvek::scene_file {
namespace {

QString systemReason(int error) { return qt_error_string(error) + QLatin1Char('.'); }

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

}  // namespace

SceneFileBytes readRegularFile(const QByteArray& name, const QString& path, qint64 sizeLimit) {
    // Look before opening: opening a FIFO waits for a writer, and opening a
    // device can have effects of its own.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) return {{}, cannotOpen(path, systemReason(errno))};
    if (!S_ISREG(st.st_mode)) return {{}, notAFile(path, S_ISDIR(st.st_mode))};
    if (st.st_size > sizeLimit) return {{}, tooLarge(path, st.st_size, sizeLimit)};

    // Non-blocking, and checked again, in case the name changed meanwhile.
    UniqueFd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return {{}, cannotOpen(path, systemReason(errno))};
    if (::fstat(fd.get(), &st) != 0) return {{}, cannotOpen(path, systemReason(errno))};
    if (!S_ISREG(st.st_mode)) return {{}, notAFile(path, S_ISDIR(st.st_mode))};

    SceneFileBytes result;
    result.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                       true};
    int error = 0;
    if (!readAll(fd.get(), st.st_size, sizeLimit, result.bytes, error)) {
        return {{}, cannotOpen(path, systemReason(error))};
    }
    if (result.bytes.size() > sizeLimit)
        return {{}, tooLarge(path, result.bytes.size(), sizeLimit)};
    return result;
}
namespace {

int lastError() { return errno ? errno : EIO; }

FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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

int syncFolder(int folder) {
    UniqueFd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd ? syncFile(fd.get()) : lastError();
}

// A copy's failure: in reading the old bytes, or in writing the copy.
struct CopyError {
    int error = 0;
    bool reading = false;
};

// Copies the whole of one file over the start of another.
CopyError copyBytes(int from, int to) {
    std::vector<char> buffer(256 * 1024);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {lastError(), true};
        if (n == 0) return {};
        if (int e = writeAt(to, QByteArrayView(buffer.data(), n), at)) return {e, false};
        at += n;
    }
}

constexpr const char* kTemporaryStart = ".torvek-";
constexpr const char* kTemporaryEnd = ".tmp";

// Where a path leads: its folder, open, and the name in it, with every
// symbolic link on the way followed.
struct Target {
    UniqueFd folder;  // opened with O_PATH
    QByteArray name;
    UniqueFd pathFolder;  // the folder of the path's own last name (a link's, if it is one)
    QByteArray pathName;
    bool exists = false;
    struct stat st {};
};

// Whether someone but this user and root can write to a folder: by its
// owner, its group bits or its bits for the others (with an ACL the group
// bits are its mask, which bounds every named user and group). The sticky
// bit does not count: others may still add entries.
bool othersMayWrite(const struct stat& folder) {
    if (folder.st_uid != ::geteuid() && folder.st_uid != 0) return true;
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A link is followed only when it is the follower's own or root's, or when
// nobody else can write to the folder it is in: anyone who can write
// there can plant a link to a file of the follower's, sticky folder or
// not, whoever owns the folder. Stricter than the kernel's
// fs.protected_symlinks, and kept whatever that switch says.
bool mayFollow(const struct stat& folder, const struct stat& link) {
    if (link.st_uid == ::geteuid() || link.st_uid == 0) return true;
    return !othersMayWrite(folder);
}

// resolve()'s answer for a link that is not followed (no errno of its own).
constexpr int kStrangersLink = -1;

// The names of a path go on the stack last one first, so that the next to
// look up is the last.
void pushNames(QByteArrayList& pending, const QByteArray& path) {
    const QByteArrayList names = path.split('/');
    for (auto name = names.rbegin(); name != names.rend(); ++name) pending.append(*name);
}

int openRoot(UniqueFd& folder, const QByteArray& path) {
    folder.reset(::open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder ? 0 : lastError();
}

// Looks the path up one name at a time, as the kernel does, and reads each
// link from a descriptor of the link itself, so that the rule above holds
// for every link on the way and nothing can be swapped in between. A path
// that ends in a folder ("/", "a/.") gives that folder as ".".
int resolve(const QByteArray& path, Target& target) {
    if (path.isEmpty()) return ENOENT;
    UniqueFd folder;
    if (int e = openRoot(folder, path)) return e;
    QByteArrayList pending;
    pushNames(pending, path);
    for (int links = 0; !pending.isEmpty();) {
        QByteArray name = pending.takeLast();
        const bool last = pending.isEmpty();
        if (name.isEmpty()) name = ".";
        // The first time the stack runs empty, this is the path's own last name.
        if (last && !target.pathFolder) {
            target.pathFolder.reset(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
            if (!target.pathFolder) return lastError();
            target.pathName = name;
        }
        if (name == "." && !last) continue;
        UniqueFd entry(::openat(folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!entry) {
            if (errno != ENOENT || !last) return lastError();
        } else if (::fstat(entry.get(), &st) != 0) {
            return lastError();
        } else if (S_ISLNK(st.st_mode)) {
            struct stat holder {};
            if (::fstat(folder.get(), &holder) != 0) return lastError();
            if (!mayFollow(holder, st)) return kStrangersLink;
            if (++links > 40) return ELOOP;
            QByteArray link(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(entry.get(), "", link.data(), link.size());
            if (n < 0) return lastError();
            if (n == 0) return ENOENT;
            if (n >= link.size()) return ENAMETOOLONG;
            link.resize(n);
            if (link.startsWith('/')) {
                if (int e = openRoot(folder, link)) return e;
            }
            pushNames(pending, link);
            continue;
        } else if (!last) {
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
            folder = std::move(entry);
            continue;
        }
        target.folder = std::move(folder);
        target.name = name;
        target.exists = entry.valid();
        target.st = st;
        return 0;
    }
    return ENOENT;
}

// A new file in a folder. Where the system can (O_TMPFILE) it has no name
// until it is complete, so that a program killed while writing it leaves
// nothing behind; elsewhere it has a temporary name from the start. Any
// name it has goes with its owner, unless keepName() says otherwise.
class NewFile {
public:
    explicit NewFile(int folder) : folder_(folder) {}
    ~NewFile() {
        if (!name_.isEmpty()) ::unlinkat(folder_, name_.constData(), 0);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int fd() const { return fd_.get(); }
    const QByteArray& name() const { return name_; }
    int close() { return fd_.close(); }
    void keepName() { name_.clear(); }

    int create(int access, mode_t mode) {
        if (::access("/proc/self/fd", X_OK) == 0) {
            fd_.reset(::openat(folder_, ".", O_TMPFILE | access | O_CLOEXEC, mode));
            if (fd_) return 0;
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return lastError();
        }
        return withFreeName(kTemporaryStart, kTemporaryEnd, [&](const QByteArray& name) {
            fd_.reset(::openat(folder_, name.constData(),
                               O_CREAT | O_EXCL | O_NOFOLLOW | access | O_CLOEXEC, mode));
            if (!fd_) return lastError();
            name_ = name;
            return 0;
        });
    }

    // A temporary name for a file that has none yet, so that it can be
    // renamed; the descriptor must still be open.
    int nameTemporarily() {
        if (!name_.isEmpty()) return 0;
        return withFreeName(kTemporaryStart, kTemporaryEnd,
                            [this](const QByteArray& name) { return linkAs(name); });
    }

    // Puts the file in name's place in one step, whatever was there.
    int renameTo(const QByteArray& name) {
        // A free name takes a nameless file in one step, so that a kill
        // leaves no temporary name behind.
        if (name_.isEmpty() && linkAs(name) == 0) return 0;
        if (int e = nameTemporarily()) return e;
        if (::renameat(folder_, name_.constData(), folder_, name.constData()) != 0)
            return lastError();
        name_ = name;
        return 0;
    }

    // Gives the file the name, which must be free (else EEXIST).
    int linkAs(const QByteArray& name) {
        if (name_.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_.get());
            if (::linkat(AT_FDCWD, self.constData(), folder_, name.constData(),
                         AT_SYMLINK_FOLLOW) != 0)
                return lastError();
        } else {
            if (::linkat(folder_, name_.constData(), folder_, name.constData(), 0) != 0)
                return lastError();
            ::unlinkat(folder_, name_.constData(), 0);
        }
        name_ = name;
        return 0;
    }

private:
    int folder_;
    QByteArray name_;
    UniqueFd fd_;
};

// Makes the new file's owner, group, permissions (the mode, and the old
// file's ACL or none, whatever the folder's default ACL gave the new one)
// and other extended attributes those of the old one; false when that is
// not possible, for example when the saver does not own the file.
bool takeIdentity(int fd, const Target& target) {
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const char* name = target.name.constData();
    UniqueFd old(::openat(target.folder.get(), name, O_RDONLY | flags));
    if (!old) old.reset(::openat(target.folder.get(), name, O_WRONLY | flags));
    struct stat st {};
    if (!old || ::fstat(old.get(), &st) != 0 || st.st_dev != target.st.st_dev ||
        st.st_ino != target.st.st_ino)
        return false;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) return false;
    if (::perm_copy_fd(name, old.get(), name, fd, nullptr) != 0) return false;
    // An ACL has no place for the set-user-ID, set-group-ID and sticky bits.
    if ((st.st_mode & 07000) != 0 && ::fchmod(fd, st.st_mode & 07777) != 0) return false;
    // Its default check leaves the ACLs to perm_copy_fd.
    return ::attr_copy_fd(name, old.get(), name, fd, nullptr, nullptr) == 0;
}

// Writes a new file and renames it over the old one, which stays as it was
// unless everything worked. Sets keepsIdentity to false, and changes
// nothing, when the new file could not be the old one's equal. A `fresh`
// file takes nothing of what is under the name: it is made as any new file
// there. `made` is the new file.
int replaceWhole(const Target& target, const Parts& parts, bool& keepsIdentity, bool fresh,
                 FileIdentity& made) {
    const bool likeTheOld = target.exists && !fresh;
    NewFile file(target.folder.get());
    if (int e = file.create(O_WRONLY, likeTheOld ? 0600 : 0666)) return e;
    if (likeTheOld && !takeIdentity(file.fd(), target)) {
        keepsIdentity = false;
        return 0;
    }
    if (int e = writeParts(file.fd(), parts)) return e;
    if (int e = syncFile(file.fd())) return e;
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) return lastError();
    made = identityOf(st);
    if (int e = file.nameTemporarily()) return e;
    if (int e = file.close()) return e;
    if (int e = file.renameTo(target.name)) {
        // A mount point (a file bound into a container) cannot be renamed over.
        if (e == EBUSY && target.exists) keepsIdentity = false;
        return e;
    }
    file.keepName();
    // The rename is done; a folder that cannot be synced changes nothing.
    syncFolder(target.folder.get());
    return 0;
}

QString folderPath(int folder) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder);
    QByteArray path(PATH_MAX, '\0');
    const ssize_t n = ::readlink(self.constData(), path.data(), path.size());
    path.resize(std::max<ssize_t>(n, 0));
    return QFile::decodeName(path);
}

// A copy of the old bytes, kept while they are overwritten: beside the file
// as "<name>.torvek-backup" where that is possible, else as
// "torvek-backup-<random>" in the temporary folder. It is written and
// synced before it gets its name, and then takes the place of any copy an
// earlier save left, in one step: under that name there is only ever one
// whole copy. It goes again when it is no longer needed.
class Backup {
public:
    ~Backup() {
        if (keep_ && file_) file_->keepName();
    }

    const QString& path() const { return path_; }
    int fd() const { return file_->fd(); }
    void keep() { keep_ = true; }

    // Copies the file's bytes, beside it if it can.
    CopyError create(const Target& target, int from) {
        const QByteArray beside = target.name + ".torvek-backup";
        const CopyError error = copyInto(target.folder.get(), beside, from);
        if (!error.error) path_ = folderPath(target.folder.get()) + '/' + QFile::decodeName(beside);
        if (!error.error || error.reading) return error;

        const QString temporary = temporaryFolder();
        temporaryFolder_.reset(
            ::open(QFile::encodeName(temporary).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!temporaryFolder_) return {lastError(), false};
        const CopyError elsewhere = copyInto(temporaryFolder_.get(), {}, from);
        if (!elsewhere.error) path_ = temporary + '/' + QFile::decodeName(file_->name());
        return elsewhere;
    }

private:
    // Under name, in the place of what is there, or without one under a
    // random name that is free.
    CopyError copyInto(int folder, const QByteArray& name, int from) {
        file_.emplace(folder);
        const CopyError error = fill(folder, name, from);
        if (error.error) file_.reset();
        return error;
    }

    CopyError fill(int folder, const QByteArray& name, int from) {
        NewFile& file = *file_;
        if (int e = file.create(O_RDWR, 0600)) return {e, false};
        if (const CopyError e = copyBytes(from, file.fd()); e.error) return e;
        if (int e = syncFile(file.fd())) return {e, false};
        int error = !name.isEmpty()
                        ? file.renameTo(name)
                        : withFreeName("torvek-backup-", "", [&file](const QByteArray& free) {
                              return file.linkAs(free);
                          });
        if (!error) error = syncFolder(folder);
        return {error, false};
    }

    UniqueFd temporaryFolder_;     // outlives the copy that may be in it
    std::optional<NewFile> file_;  // the copy
    QString path_;
    bool keep_ = false;
};

int overwrite(int fd, const Parts& parts) {
    if (int e = writeParts(fd, parts)) return e;
    if (::ftruncate(fd, static_cast<off_t>(parts.size())) != 0) return lastError();
    return syncFile(fd);
}

int putBack(int fd, const Backup& backup, off_t size) {
    if (int e = copyBytes(backup.fd(), fd).error) return e;
    if (::ftruncate(fd, size) != 0) return lastError();
    return syncFile(fd);
}

QString swappedReason() {
    return Text::tr(
        "another file was put under its name while it was saved, in a folder that others "
        "can write to; nothing was written.");
}

// For a file that a new one could not stand in for (it has other names,
// another owner): keeps a copy of the old bytes, writes the new ones over
// them and puts the old ones back on any failure. In a folder others can
// write to, only into the file the name led to when the save began, and
// only while it has no other names: whatever another user put under the
// name since then is left alone.
QString writeInPlace(const QString& path, const Target& target, const Parts& parts, bool shared,
                     FileIdentity& made) {
    UniqueFd fd(::openat(target.folder.get(), target.name.constData(),
                         O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) return cannotSave(path, systemReason(errno));
    if (!S_ISREG(st.st_mode)) return cannotSave(path, notAFileReason(S_ISDIR(st.st_mode)));
    if (shared && (!sameFile(st, target.st) || st.st_nlink > 1))
        return cannotSave(path, swappedReason());
    made = identityOf(st);

    Backup backup;
    if (const CopyError e = backup.create(target, fd.get()); e.error) {
        if (e.reading) return cannotSave(path, systemReason(e.error));
        return cannotSave(path, Text::tr("the old text could not be kept aside in %1: %2")
                                    .arg(temporaryFolder(), systemReason(e.error)));
    }
    // Room for the new bytes before the old ones are touched, so that a full
    // disk shows here; not every file system can tell in advance.
    if (parts.size() > st.st_size &&
        ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(parts.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return cannotSave(path, systemReason(lastError()));
    }

    const int error = overwrite(fd.get(), parts);
    if (!error) return {};
    if (putBack(fd.get(), backup, st.st_size) == 0) return cannotSave(path, systemReason(error));
    backup.keep();
    return cannotSave(path,
                      systemReason(error) + Text::tr(" The old text could not be put back; a copy "
                                                     "of it is kept in %1.")
                                                .arg(backup.path()));
}

QString writeTarget(const QString& path, const Target& target, const Parts& parts,
                    const FileIdentity& opened, FileIdentity& made) {
    if (target.exists) {
        if (!S_ISREG(target.st.st_mode))
            return cannotSave(path, notAFileReason(S_ISDIR(target.st.st_mode)));
        // A file the saver may not write stays, even where the folder would
        // let a new one take its place.
        if (::faccessat(target.folder.get(), target.name.constData(), W_OK,
                        AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
            return cannotSave(path, systemReason(errno));
    }
    const auto replaced = [&](int error) {
        return error ? cannotSave(path, systemReason(error)) : QString();
    };

    // Where others can write, whatever is under the name may be theirs, or a
    // hard link they made to a private file of the saver's: only the file
    // read or saved there, and only while it has no other name, is written
    // into. The new file takes the old one's owner and permissions when the
    // old one is that file, or the saver's own with no other name; anything
    // else gives way to a new file made as any new file there, and stays as
    // it was.
    struct stat folder {};
    const bool shared = ::fstat(target.folder.get(), &folder) != 0 || othersMayWrite(folder);
    if (shared && target.exists) {
        const bool known = opened.known && opened == identityOf(target.st);
        const bool alone = target.st.st_nlink == 1;
        bool keepsIdentity = true;
        if (known || (alone && target.st.st_uid == ::geteuid())) {
            const int error = replaceWhole(target, parts, keepsIdentity, false, made);
            if (keepsIdentity) return replaced(error);
            if (known && alone) return writeInPlace(path, target, parts, true, made);
            keepsIdentity = true;
        }
        return replaced(replaceWhole(target, parts, keepsIdentity, true, made));
    }

    // Other names of the file would keep the old text after a rename.
    if (!target.exists || target.st.st_nlink == 1) {
        bool keepsIdentity = true;
        const int error = replaceWhole(target, parts, keepsIdentity, false, made);
        if (keepsIdentity) return replaced(error);
    }
    return writeInPlace(path, target, parts, false, made);
}

// What the render that follows the save needs: the folder and the bytes.
int keepForRender(Target& target, const Parts& parts, const QByteArray& name,
                  std::shared_ptr<SavedScene>& saved) {
    auto kept = std::make_shared<SavedScene>();
    kept->path = name.toStdString();
    kept->folder = std::move(target.pathFolder);
    kept->name = target.pathName;
    kept->bytes = sealedCopy(
        {std::string_view(parts.prefix.data(), static_cast<std::size_t>(parts.prefix.size())),
         std::string_view(parts.text.data(), static_cast<std::size_t>(parts.text.size()))});
    if (!kept->bytes) return lastError();
    saved = std::move(kept);
    return 0;
}

QString strangersLinkReason() {
    return Text::tr(
        "a link on the way belongs to another user, in a folder that others can "
        "write to, so it is not followed.");
}

}  // namespace

QString writeFile(const QByteArray& name, const QString& path, const Parts& parts,
                  std::shared_ptr<SavedScene>* saved, FileIdentity* identity) {
    Target target;
    if (int e = resolve(name, target)) {
        return cannotSave(path, e == kStrangersLink ? strangersLinkReason() : systemReason(e));
    }
    // Made before anything is written: what cannot be kept for the render
    // is no reason to lose the old file.
    std::shared_ptr<SavedScene> kept;
    if (saved) {
        if (int e = keepForRender(target, parts, name, kept))
            return cannotSave(path, systemReason(e));
    }
    FileIdentity made;
    const QString error =
        writeTarget(path, target, parts, identity ? *identity : FileIdentity{}, made);
    if (!error.isEmpty()) return error;
    if (saved) *saved = std::move(kept);
    if (identity) *identity = made;
    return error;
}

}  // namespace torvek::scene_file
