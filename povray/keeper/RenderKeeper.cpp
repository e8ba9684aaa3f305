#include "povray/keeper/RenderKeeper.h"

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
#include "povray/keeper/KeeperFilesPosix.h"
#include "povray/keeper/KeptMessages.h"
#include "povray/render/RenderProgress.h"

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
