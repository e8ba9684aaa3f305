#include "povray/keeper/KeeperFilesPosix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/UniqueFd.h"
#include "povray/render/WholePng.h"

namespace torvek {
namespace {

bool readAll(int fd, char* into, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, into, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Opens the folder `name` in `parent`, a folder of this user's alone, or
// fails with EACCES; never through a link.
UniqueFd openOwnFolder(int parent, const char* name) {
    UniqueFd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!folder || ::fstat(folder.get(), &status) != 0) return {};
    if (status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        errno = EACCES;
        return {};
    }
    return folder;
}

// The workplace as it was when the keeper started, held at
// kKeeperWorkplaceFd; its identity, to tell it from a folder put under its
// name later.
struct stat heldWorkplace {};

// Keeps `fd` open at `number` (closed on exec).
bool holdAt(UniqueFd fd, int number) {
    if (!fd) return false;
    if (fd.get() == number) return fd.release() >= 0;
    return ::dup3(fd.get(), number, O_CLOEXEC) == number;
}

// Removes every entry of the open folder `fd` but folders (povray makes
// none).
void removeFilesIn(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (DIR* folder = copy >= 0 ? ::fdopendir(copy) : nullptr) {
        while (const dirent* entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                (void)::unlinkat(fd, entry->d_name, 0);
        }
        ::closedir(folder);
    } else if (copy >= 0) {
        ::close(copy);
    }
}

// A fresh short name for the picture's copy in the scene's folder.
void freshName(char (&name)[32]) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    timespec now{};
    (void)::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(::getpid()) << 32) ^
                              reinterpret_cast<std::uintptr_t>(&now);
    std::memcpy(name, ".torvek-render-", 15);
    for (int i = 0; i < 8; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        name[15 + i] = kLetters[(seed >> 33) % 36];
    }
    std::memcpy(name + 23, ".png", 5);
}

// The identity of a file the keeper made (KeeperReport).
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
};

Identity identityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Copies the whole picture into a new file of a fresh name in the scene's
// folder, made with O_EXCL and O_NOFOLLOW (so never through a link), and
// gives that name and the copy's identity; false with errno set.
bool copyIntoFolder(int folder, const char* temporary, char (&copy)[32], Identity& made) {
    const UniqueFd from(::openat(folder, temporary, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!from) return false;
    UniqueFd to;
    for (int attempt = 0; attempt < 100 && !to; ++attempt) {
        freshName(copy);
        to.reset(::openat(kKeeperFolderFd, copy,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!to && errno != EEXIST) return false;
    }
    if (!to) return false;
    struct stat status {};
    if (::fstat(to.get(), &status) != 0) {
        const int error = errno;
        (void)::unlinkat(kKeeperFolderFd, copy, 0);
        errno = error;
        return false;
    }
    made = identityOf(status);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        bool written = n > 0;
        for (ssize_t done = 0; written && done < n;) {
            const ssize_t w = ::write(to.get(), buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            written = w > 0;
            done += w;
        }
        if (!written) {
            const int error = errno ? errno : EIO;
            (void)::unlinkat(kKeeperFolderFd, copy, 0);
            errno = error;
            return false;
        }
    }
    if (to.close() != 0) {
        (void)::unlinkat(kKeeperFolderFd, copy, 0);
        return false;
    }
    return true;
}

// Moves the whole picture from where povray wrote it to its name in the
// scene's folder: by a rename where both are on one file system, else
// through a copy beside it. A rename replaces the entry of that name, a
// link too, and never follows it. `placed` is the identity of the file put
// in place: the temporary's, taken where nobody else can change it (the
// private "work", or the scene's folder when nobody else can write there),
// which a rename keeps; or the copy's, taken from its open descriptor.
bool movePicture(const Plan& plan, Identity& placed) {
    const int from = povrayFolder(plan);
    struct stat status {};
    if (::fstatat(from, plan.temporary, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    placed = identityOf(status);
    if (::renameat(from, plan.temporary, kKeeperFolderFd, plan.picture) == 0) return true;
    if (errno != EXDEV) return false;
    char copy[32];
    if (!copyIntoFolder(from, plan.temporary, copy, placed)) return false;
    if (::renameat(kKeeperFolderFd, copy, kKeeperFolderFd, plan.picture) == 0) return true;
    const int error = errno;
    (void)::unlinkat(kKeeperFolderFd, copy, 0);
    errno = error;
    return false;
}

}  // namespace

bool pictureIsWhole(int folder, const char* name) {
    const UniqueFd fd(::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return false;
    char start[kPngSignature.size()];
    char end[kPngEnd.size()];
    return readAll(fd.get(), start, sizeof start) &&
           ::lseek(fd.get(), -static_cast<off_t>(sizeof end), SEEK_END) >=
               static_cast<off_t>(sizeof start) &&
           readAll(fd.get(), end, sizeof end) && wholePng({start, sizeof start}, {end, sizeof end});
}

bool enterWorkplace(const Plan& plan) {
    if (*plan.workplace == '\0') {
        if (!plan.apart) return ::fchdir(kKeeperFolderFd) == 0;
        errno = EINVAL;
        return false;
    }
    UniqueFd workplace = openOwnFolder(kKeeperWorkplaceParentFd, plan.workplace);
    if (!workplace || ::fstat(workplace.get(), &heldWorkplace) != 0) return false;
    if (!holdAt(std::move(workplace), kKeeperWorkplaceFd)) return false;
    if (!plan.apart) return ::fchdir(kKeeperFolderFd) == 0;
    return holdAt(openOwnFolder(kKeeperWorkplaceFd, kKeeperWorkName), kKeeperWorkFd) &&
           ::fchdir(kKeeperWorkFd) == 0;
}

void removeWorkplace(const Plan& plan) {
    // In the scene's folder (one nobody else can write to), what povray
    // may have left there.
    if (!plan.apart) {
        (void)::unlinkat(kKeeperFolderFd, plan.temporary, 0);
        (void)::unlinkat(kKeeperFolderFd, plan.state.c_str(), 0);
    }
    if (*plan.workplace == '\0') return;
    struct stat held {};
    if (::fstat(kKeeperWorkplaceFd, &held) != 0 || held.st_ino != heldWorkplace.st_ino ||
        held.st_dev != heldWorkplace.st_dev)
        return;
    if (const UniqueFd work = openOwnFolder(kKeeperWorkplaceFd, kKeeperWorkName)) {
        removeFilesIn(work.get());
        (void)::unlinkat(kKeeperWorkplaceFd, kKeeperWorkName, AT_REMOVEDIR);
    }
    removeFilesIn(kKeeperWorkplaceFd);
    struct stat named {};
    if (::fstatat(kKeeperWorkplaceParentFd, plan.workplace, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev)
        (void)::unlinkat(kKeeperWorkplaceParentFd, plan.workplace, AT_REMOVEDIR);
}

int placePicture(const Plan& plan, bool keep, KeeperReport& report) {
    if (!keep || !pictureIsWhole(povrayFolder(plan), plan.temporary))
        return KeeperReport::Discarded;
    Identity placed;
    if (movePicture(plan, placed)) {
        report.pictureDevice = placed.device;
        report.pictureFile = placed.file;
        return KeeperReport::Placed;
    }
    report.error = errno;
    return KeeperReport::NotPlaced;
}

}  // namespace torvek
