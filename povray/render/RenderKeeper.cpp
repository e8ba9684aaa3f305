#include "RenderKeeper.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "UniqueFd.h"
#include "WholePng.h"

// The render keeper (RenderKeeper.h): system calls only, no Qt.

extern char** environ;

namespace torvek {
namespace {

// The signals passed on to povray.
constexpr int kPassedOn[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t povrayProcess = 0;

void passOn(int signal) {
    const int saved = errno;
    if (povrayProcess > 0) (void)::kill(static_cast<pid_t>(povrayProcess), signal);
    errno = saved;
}

void writeReport(const KeeperReport& report) {
    (void)::pwrite(kKeeperReportFd, &report, sizeof report, 0);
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
bool pictureIsWhole(const char* name) {
    const UniqueFd fd(::openat(kKeeperFolderFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return false;
    char start[kPngSignature.size()];
    char end[kPngEnd.size()];
    return readAll(fd.get(), start, sizeof start) &&
           ::lseek(fd.get(), -static_cast<off_t>(sizeof end), SEEK_END) >=
               static_cast<off_t>(sizeof start) &&
           readAll(fd.get(), end, sizeof end) && wholePng({start, sizeof start}, {end, sizeof end});
}

struct Plan {
    const char* temporary;
    const char* picture;
    std::string state;
    bool early;
    char** povray;  // the program and its arguments, null-terminated
};

void removeInFolder(const char* name) { (void)::unlinkat(kKeeperFolderFd, name, 0); }

// What povray leaves behind when no picture is to be put in place.
void removeLeftovers(const Plan& plan) {
    removeInFolder(plan.temporary);
    removeInFolder(plan.state.c_str());
}

// Moves a whole picture into place, or removes it.
int placePicture(const Plan& plan, bool keep, int& error) {
    if (keep && pictureIsWhole(plan.temporary)) {
        if (::renameat(kKeeperFolderFd, plan.temporary, kKeeperFolderFd, plan.picture) == 0)
            return KeeperReport::Placed;
        error = errno;
        removeInFolder(plan.temporary);
        return KeeperReport::NotPlaced;
    }
    removeInFolder(plan.temporary);
    return KeeperReport::Discarded;
}

// Starts povray in the folder, with the keeper's signals as they were;
// from then on SIGTERM, SIGINT and SIGHUP are povray's.
pid_t startPovray(const Plan& plan, KeeperReport& result) {
    sigset_t passed;
    sigset_t previous;
    sigemptyset(&passed);
    for (int signal : kPassedOn) sigaddset(&passed, signal);
    (void)::sigprocmask(SIG_BLOCK, &passed, &previous);
    const pid_t povray = ::fork();
    if (povray == 0) {
        (void)::sigprocmask(SIG_SETMASK, &previous, nullptr);
        (void)::fcntl(kKeeperReportFd, F_SETFD, FD_CLOEXEC);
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
        struct sigaction action {};
        action.sa_handler = passOn;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int signal : kPassedOn) (void)::sigaction(signal, &action, nullptr);
    }
    (void)::sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return povray;
}

int keep(const Plan& plan) {
    KeeperReport result;
    UniqueFd standardInput(STDIN_FILENO);
    if (::fchdir(kKeeperFolderFd) != 0) {
        result.stage = KeeperReport::NoFolder;
        result.error = errno;
        removeLeftovers(plan);
        writeReport(result);
        return 0;
    }
    const pid_t povray = startPovray(plan, result);
    if (povray < 0) {
        result.stage = KeeperReport::NotStarted;
        result.error = errno;
        removeLeftovers(plan);
        writeReport(result);
        return 0;
    }
    // The scene povray may read there is povray's alone.
    standardInput.reset();

    int status = 0;
    // With a render window, which stays until the user closes it, the
    // picture is put in place as soon as it is whole.
    bool watching = plan.early;
    for (;;) {
        const pid_t ended = ::waitpid(povray, &status, watching ? WNOHANG : 0);
        if (ended == povray) break;
        if (ended < 0) {
            if (errno == EINTR) continue;
            removeLeftovers(plan);
            return 1;  // no report: Torvek says it lost track
        }
        if (pictureIsWhole(plan.temporary)) {
            result.picture = placePicture(plan, true, result.error);
            watching = false;
            continue;
        }
        const timespec pause{0, 100 * 1000 * 1000};
        (void)::nanosleep(&pause, nullptr);
    }
    removeInFolder(plan.state.c_str());
    // povray's own process may already have reported that it could not start.
    KeeperReport written;
    if (::pread(kKeeperReportFd, &written, sizeof written, 0) == sizeof written &&
        written.stage == KeeperReport::NotStarted) {
        removeInFolder(plan.temporary);
        return 0;
    }
    if (result.picture == KeeperReport::Discarded) {
        const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        result.picture = placePicture(plan, succeeded, result.error);
    }
    result.stage = KeeperReport::Ran;
    result.waitStatus = status;
    writeReport(result);
    return 0;
}

}  // namespace
}  // namespace torvek

int main(int argc, char** argv) {
    // Nothing of Torvek's stays open here but the five descriptors we use.
    ::closefrom(torvek::kKeeperFolderFd + 1);
    if (argc < 5) return 2;
    const torvek::Plan plan{argv[1], argv[2], torvek::povrayStateFile(argv[1]),
                            std::strcmp(argv[3], "1") == 0, argv + 4};
    return torvek::keep(plan);
}
