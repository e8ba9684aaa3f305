#include "RenderKeeper.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

// The render keeper (RenderKeeper.h): system calls only, no Qt.

extern char** environ;

namespace torvek {
namespace {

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

// A PNG that povray has finished: the signature first, the IEND chunk last.
bool wholePng(const char* path) {
    static constexpr char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    static constexpr char kEnd[12] = {0,   0,   0,      0,      'I',    'E',
                                      'N', 'D', '\xae', '\x42', '\x60', '\x82'};
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char start[8];
    char end[12];
    const bool whole = readAll(fd, start, sizeof start) &&
                       std::memcmp(start, kSignature, sizeof start) == 0 &&
                       ::lseek(fd, -static_cast<off_t>(sizeof end), SEEK_END) >= 8 &&
                       readAll(fd, end, sizeof end) && std::memcmp(end, kEnd, sizeof end) == 0;
    ::close(fd);
    return whole;
}

// Closes every descriptor from `first` on.
void closeFrom(unsigned first) {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
    const long most = ::sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (most > 0 ? most : 65536); ++fd) ::close(static_cast<int>(fd));
}

struct Plan {
    const char* folder;
    const char* temporary;
    const char* picture;
    bool early;
    char** povray;  // the program and its arguments, null-terminated
};

// Moves a whole picture into place, or removes it.
int placePicture(const Plan& plan, bool keep, int& error) {
    if (keep && wholePng(plan.temporary)) {
        if (::rename(plan.temporary, plan.picture) == 0) return KeeperReport::Placed;
        error = errno;
        (void)::unlink(plan.temporary);
        return KeeperReport::NotPlaced;
    }
    (void)::unlink(plan.temporary);
    return KeeperReport::Discarded;
}

int keep(const Plan& plan) {
    KeeperReport result;
    if (::chdir(plan.folder) != 0) {
        result.stage = KeeperReport::NoFolder;
        result.error = errno;
        (void)::unlink(plan.temporary);
        writeReport(result);
        return 0;
    }
    const pid_t povray = ::fork();
    if (povray == 0) {
        (void)::fcntl(kKeeperReportFd, F_SETFD, FD_CLOEXEC);
        ::execve(plan.povray[0], plan.povray, environ);
        result.stage = KeeperReport::NotStarted;
        result.error = errno;
        writeReport(result);
        ::_exit(127);
    }
    if (povray < 0) {
        result.stage = KeeperReport::NotStarted;
        result.error = errno;
        (void)::unlink(plan.temporary);
        writeReport(result);
        return 0;
    }
    ::close(0);

    int status = 0;
    // With a render window, which stays until the user closes it, the
    // picture is put in place as soon as it is whole.
    bool watching = plan.early;
    for (;;) {
        const pid_t ended = ::waitpid(povray, &status, watching ? WNOHANG : 0);
        if (ended == povray) break;
        if (ended < 0) {
            if (errno == EINTR) continue;
            (void)::unlink(plan.temporary);
            return 1;  // no report: Torvek says it lost track
        }
        if (wholePng(plan.temporary)) {
            result.picture = placePicture(plan, true, result.error);
            watching = false;
            continue;
        }
        const timespec pause{0, 100 * 1000 * 1000};
        (void)::nanosleep(&pause, nullptr);
    }
    // povray's own process may already have reported that it could not start.
    KeeperReport written;
    if (::pread(kKeeperReportFd, &written, sizeof written, 0) == sizeof written &&
        written.stage == KeeperReport::NotStarted) {
        (void)::unlink(plan.temporary);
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
    // Nothing of Torvek's stays open here but the four descriptors we use.
    torvek::closeFrom(torvek::kKeeperReportFd + 1);
    if (argc < 6) return 2;
    const torvek::Plan plan{argv[1], argv[2], argv[3], std::strcmp(argv[4], "1") == 0, argv + 5};
    return torvek::keep(plan);
}
