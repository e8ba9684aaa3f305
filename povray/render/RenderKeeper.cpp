#include "povray/render/RenderKeeper.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "platform/UniqueFd.h"
#include "povray/render/KeptMessages.h"
#include "povray/render/RenderProgress.h"
#include "povray/render/WholePng.h"

// The render keeper (RenderKeeper.h): system calls only, no Qt.

extern char** environ;

namespace torvek {
namespace {

// The signals passed on to povray.
constexpr int kPassedOn[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t povrayProcess = 0;
// A signal that came before povray was started: povray gets it at its start.
volatile sig_atomic_t signalBeforePovray = 0;

void passOn(int signal) {
    const int saved = errno;
    if (povrayProcess > 0)
        (void)::kill(static_cast<pid_t>(povrayProcess), signal);
    else
        signalBeforePovray = signal;
    errno = saved;
}

void passSignalsOn() {
    struct sigaction action {};
    action.sa_handler = passOn;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigset_t passed;
    sigemptyset(&passed);
    for (int signal : kPassedOn) {
        (void)::sigaction(signal, &action, nullptr);
        sigaddset(&passed, signal);
    }
    (void)::sigprocmask(SIG_UNBLOCK, &passed, nullptr);
}

void writeReport(const KeeperReport& report) {
    (void)::pwrite(kKeeperReportFd, &report, sizeof report, 0);
}

// The progress Torvek reads while povray runs (RenderProgress.h).
void writeProgress(const KeeperProgress& progress) {
    // A whole copy of its own: GCC 12 at -O2 otherwise takes the record
    // for the first member of the struct that holds it, and warns.
    const KeeperProgress record = progress;
    (void)::pwrite(kKeeperProgressFd, &record, sizeof record, 0);
}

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

// A PNG that povray has finished (WholePng.h), read at both ends.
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

struct Plan {
    const char* temporary;  // in the folder povray works in
    std::string state;      // povray's render state file beside it
    const char* picture;    // in the scene's folder
    bool early;
    const char* workplace;  // in the folder of kKeeperWorkplaceParentFd
    bool apart;             // povray works in the workplace's "work", not the scene's folder
    char** povray;          // the program and its arguments, null-terminated
};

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

// The folder povray works in, and writes the picture in: the scene's, or
// the workplace's own "work", held at kKeeperWorkFd.
int povrayFolder(const Plan& plan) { return plan.apart ? kKeeperWorkFd : kKeeperFolderFd; }

// Keeps `fd` open at `number` (closed on exec).
bool holdAt(UniqueFd fd, int number) {
    if (!fd) return false;
    if (fd.get() == number) return fd.release() >= 0;
    return ::dup3(fd.get(), number, O_CLOEXEC) == number;
}

// Takes hold of the workplace and enters the folder povray works in.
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

// Removes the workplace with what povray wrote there (a scene may write
// files of its own), through the descriptor held since the start; its
// name goes only while it still names that same folder.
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

// Moves a whole picture into place, or leaves it to go with the workplace;
// placed, its identity goes into the report.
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

// Starts povray in the folder, with the keeper's signals as they were,
// its messages (standard output and error) going to `messages`; from then
// on SIGTERM, SIGINT and SIGHUP are povray's.
pid_t startPovray(const Plan& plan, KeeperReport& result, int messages) {
    sigset_t passed;
    sigset_t previous;
    sigemptyset(&passed);
    for (int signal : kPassedOn) sigaddset(&passed, signal);
    (void)::sigprocmask(SIG_BLOCK, &passed, &previous);
    const pid_t povray = ::fork();
    if (povray == 0) {
        // povray's own signals, as a new program has them; one already on
        // its way ends it here.
        for (int signal : kPassedOn) (void)::signal(signal, SIG_DFL);
        (void)::sigprocmask(SIG_SETMASK, &previous, nullptr);
        (void)::dup2(messages, STDOUT_FILENO);
        (void)::dup2(messages, STDERR_FILENO);
        (void)::fcntl(kKeeperReportFd, F_SETFD, FD_CLOEXEC);
        (void)::fcntl(kKeeperWorkplaceParentFd, F_SETFD, FD_CLOEXEC);
        (void)::fcntl(kKeeperProgressFd, F_SETFD, FD_CLOEXEC);
        (void)::fcntl(kKeeperFolderFd, F_SETFD, FD_CLOEXEC);
        ::execve(plan.povray[0], plan.povray, environ);
        result.stage = KeeperReport::NotStarted;
        result.error = errno;
        writeReport(result);
        ::_exit(127);
    }
    const int error = errno;
    if (povray > 0) {
        povrayProcess = povray;
        // A render cancelled before povray started ends at once.
        if (signalBeforePovray != 0) (void)::kill(povray, signalBeforePovray);
    }
    (void)::sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return povray;
}

// What povray said of its progress, and what Torvek was told of it.
struct Progress {
    ProgressLines lines;
    KeeperProgress told;
};

// Reads what povray has said so far into `messages`, and its progress;
// closes `from` at its end or on an error.
void takeMessages(UniqueFd& from, KeptMessages& messages, Progress& progress) {
    char buffer[65536];
    const ssize_t n = ::read(from.get(), buffer, sizeof buffer);
    if (n > 0) {
        messages.add(buffer, static_cast<std::size_t>(n));
        if (progress.lines.add({buffer, static_cast<std::size_t>(n)})) {
            progress.told.done = progress.lines.done();
            progress.told.total = progress.lines.total();
            writeProgress(progress.told);
        }
    } else if (n == 0 || (errno != EINTR)) {
        from.reset();
    }
}

// Whether a tenth of a second has passed since `since`; if so, `since` is now.
bool tenthPassed(timespec& since) {
    timespec now{};
    (void)::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long elapsed =
        (now.tv_sec - since.tv_sec) * 1000000000LL + now.tv_nsec - since.tv_nsec;
    if (elapsed < 100 * 1000 * 1000) return false;
    since = now;
    return true;
}

int keep(const Plan& plan) {
    KeeperReport result;
    UniqueFd standardInput(STDIN_FILENO);
    if (!enterWorkplace(plan)) {
        result.stage = KeeperReport::NoFolder;
        result.error = errno;
        removeWorkplace(plan);
        writeReport(result);
        return 0;
    }
    // povray's messages come through a pipe, so that only what a report
    // can use is kept (KeptMessages.h).
    int pipeEnds[2] = {-1, -1};
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) pipeEnds[0] = pipeEnds[1] = -1;
    UniqueFd fromPovray(pipeEnds[0]);
    UniqueFd toKeeper(pipeEnds[1]);
    const pid_t povray = startPovray(plan, result, toKeeper ? toKeeper.get() : STDOUT_FILENO);
    toKeeper.reset();
    if (povray < 0) {
        result.stage = KeeperReport::NotStarted;
        result.error = errno;
        removeWorkplace(plan);
        writeReport(result);
        return 0;
    }
    // The scene povray may read there is povray's alone.
    standardInput.reset();

    int status = 0;
    KeptMessages messages(STDOUT_FILENO);
    Progress progress;
    // With a render window, which stays until the user closes it, the
    // picture is put in place as soon as it is whole: looked for every
    // tenth of a second.
    bool watching = plan.early;
    timespec lookedAt{};
    (void)::clock_gettime(CLOCK_MONOTONIC, &lookedAt);
    for (;;) {
        if (fromPovray) {
            pollfd words{fromPovray.get(), POLLIN, 0};
            if (::poll(&words, 1, watching ? 100 : -1) > 0)
                takeMessages(fromPovray, messages, progress);
        } else if (watching) {
            const timespec pause{0, 100 * 1000 * 1000};
            (void)::nanosleep(&pause, nullptr);
        }
        const pid_t ended = ::waitpid(povray, &status, watching || fromPovray ? WNOHANG : 0);
        if (ended == povray) break;
        if (ended < 0) {
            if (errno == EINTR) continue;
            removeWorkplace(plan);
            return 1;  // no report: Torvek says it lost track
        }
        if (watching && tenthPassed(lookedAt) &&
            pictureIsWhole(povrayFolder(plan), plan.temporary)) {
            result.picture = placePicture(plan, true, result);
            watching = false;
            progress.told.placed = result.picture == KeeperReport::Placed ? 1 : 0;
            progress.told.pictureDevice = result.pictureDevice;
            progress.told.pictureFile = result.pictureFile;
            writeProgress(progress.told);
        }
    }
    // What povray said last, up to its end (a child of its own could hold
    // the pipe open: nothing is waited for).
    if (fromPovray) {
        (void)::fcntl(fromPovray.get(), F_SETFL, O_NONBLOCK);
        while (fromPovray) takeMessages(fromPovray, messages, progress);
    }
    messages.finish();
    // povray's own process may already have reported that it could not start.
    KeeperReport written;
    if (::pread(kKeeperReportFd, &written, sizeof written, 0) == sizeof written &&
        written.stage == KeeperReport::NotStarted) {
        removeWorkplace(plan);
        return 0;
    }
    if (result.picture == KeeperReport::Discarded) {
        const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        result.picture = placePicture(plan, succeeded, result);
    }
    removeWorkplace(plan);
    result.stage = KeeperReport::Ran;
    result.waitStatus = status;
    writeReport(result);
    return 0;
}

}  // namespace
}  // namespace torvek

int main(int argc, char** argv) {
    // Nothing of Torvek's stays open here but the seven descriptors we use.
    ::close_range(torvek::kKeeperWorkplaceParentFd + 1, torvek::kKeeperProgressFd - 1, 0);
    ::closefrom(torvek::kKeeperProgressFd + 1);
    // A cancel that comes before povray runs still reaches it; Torvek starts
    // the keeper with those signals blocked until then.
    torvek::passSignalsOn();
    if (argc < 7) return 2;
    const torvek::Plan plan{
        argv[1], torvek::povrayStateFile(argv[1]), argv[2], std::strcmp(argv[3], "1") == 0,
        argv[4], std::strcmp(argv[5], "1") == 0,   argv + 6};
    return torvek::keep(plan);
}
