/*
 * Renders a scene in a separate process and tells the program how it ended. start makes two
 * in-memory files and an empty temporary picture, then forks a keeper, which forks povray in turn,
 * waits for it, renames a whole picture into place and leaves a KeeperReport. watch waits for the
 * keeper's end through the event loop, and check then reaps it, reads report and messages, and
 * calls the failure handler before it emits finished. The two processes share nothing but those
 * files, and the keeper runs in its own session, so a render goes on without its RenderJobs.
 */
#include "RenderJobs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include "PovrayLaunch.h"
#include "PovrayMessages.h"

extern char** environ;

namespace torvek {
namespace {

// What a keeper leaves in its report file when it ends.
struct KeeperReport {
    // NotWritten is the starting value, so a report that was never written reads as a keeper that
    // was lost.
    enum Stage : int { NotWritten, NoFolder, NotStarted, Ran };
    // Discarded also stands for "not tried yet": runKeeper places the picture after povray's end
    // only while this value is still there.
    enum Picture : int { Discarded, Placed, NotPlaced };
    int stage = NotWritten;
    int error = 0;       // errno of NoFolder, NotStarted and NotPlaced
    int waitStatus = 0;  // povray's, as waitpid gives it
    int picture = Discarded;
};

// The povray messages read back; the errors are at the end.
constexpr off_t kMostOutput = 16 * 1024 * 1024;

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The file lives as long as a descriptor to it is open. Close-on-exec does not keep it from the
// keeper, which is forked without an exec.
int inMemoryFile(const char* name) { return ::memfd_create(name, MFD_CLOEXEC); }

// The descriptor becomes readable when the process ends, which lets the event loop wait for it. A
// result of -1 sends watch to its timer.
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Creates an empty file of a fresh short name in `folder` for povray to
// write the picture to; gives its name, or an empty string with errno set.
QString createTemporaryPicture(const QString& folder) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = QStringLiteral(".torvek-render-");
        for (int i = 0; i < 8; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(36)]);
        name += QStringLiteral(".png");
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        // O_EXCL makes the call fail on a name already in use, so no existing file is ever taken
        // over as the temporary one.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            // The bare name goes back because start needs it twice: in povray's +O option and in
            // the full path for the keeper.
            return name;
        }
        // Only a name in use is worth another try; a missing folder or missing rights would fail
        // for the next name too.
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

// Everything below until the end of this namespace runs in the keeper, a
// fork of a threaded program: system calls only, nothing that allocates.

void writeReport(int fd, const KeeperReport& report) {
    (void)::pwrite(fd, &report, sizeof report, 0);
}

// Succeeds only with all of the bytes: a file that ends early gives false, and an interrupted read
// is repeated.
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
    // The seek must land at 8 or later, so that the last 12 bytes do not overlap the signature: 20
    // bytes is the least that passes. A file of 15 bytes gives position 3 and is refused; the
    // empty file made by createTemporaryPicture already fails at the first read.
    const bool whole = readAll(fd, start, sizeof start) &&
                       std::memcmp(start, kSignature, sizeof start) == 0 &&
                       ::lseek(fd, -static_cast<off_t>(sizeof end), SEEK_END) >= 8 &&
                       readAll(fd, end, sizeof end) && std::memcmp(end, kEnd, sizeof end) == 0;
    ::close(fd);
    return whole;
}

void closeFrom(unsigned first) {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
    // Reached where the system call is absent or fails. Closing a number that is not open does no
    // harm.
    for (int fd = static_cast<int>(first); fd < 65536; ++fd) ::close(fd);
}

// An exec keeps ignored signals and the blocked mask, so without this povray would inherit
// Torvek's. The calls that fail, as for SIGKILL, are passed over.
void resetSignals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) (void)::sigaction(s, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The pointers borrow buffers that are locals of start. They hold in the keeper because fork
// copies the memory.
struct KeeperPlan {
    const char* program;
    char* const* argv;
    const char* folder;
    // Absolute because the keeper changes its folder before it uses them.
    const char* temporary;  // absolute paths
    const char* picture;
    int input;
    int output;
    int report;
    bool early;  // place the picture as soon as it is whole
};

// Moves the whole picture into place, or removes it.
int placePicture(const KeeperPlan& plan, bool keep, int& error) {
    if (keep && wholePng(plan.temporary)) {
        // The temporary file is in the picture's own folder, so the rename replaces an older
        // picture in one step and nobody sees half a file.
        if (::rename(plan.temporary, plan.picture) == 0) return KeeperReport::Placed;
        error = errno;
        (void)::unlink(plan.temporary);
        return KeeperReport::NotPlaced;
    }
    (void)::unlink(plan.temporary);
    // An older picture under the final name is untouched here.
    return KeeperReport::Discarded;
}

// Each way out is _exit, so that the exit handlers and static destructors copied from Torvek do
// not run a second time.
[[noreturn]] void runKeeper(const KeeperPlan& plan) {
    resetSignals();
    (void)::setsid();
    // Standard input, the messages on both outputs, and the report at 3;
    // nothing else of Torvek's stays open (its X connection least of all).
    const int input = ::fcntl(plan.input, F_DUPFD, 10);
    // Copies at 10 or above come first: if a descriptor already sat at 0 to 3, one of the dup2
    // calls below could overwrite it before it was copied. The copies made by dup2 have no
    // close-on-exec flag, so povray keeps 0, 1 and 2.
    const int output = ::fcntl(plan.output, F_DUPFD, 10);
    const int report = ::fcntl(plan.report, F_DUPFD, 10);
    if (input < 0 || output < 0 || report < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 ||
        ::dup2(output, 2) < 0 || ::dup2(report, 3) < 0) {
        (void)::unlink(plan.temporary);
        ::_exit(1);
    }
    // This also closes the originals and the copies from 10 up; 0 to 3 are all that is needed now.
    closeFrom(4);

    KeeperReport result;
    if (::chdir(plan.folder) != 0) {
        result.stage = KeeperReport::NoFolder;
        result.error = errno;
        (void)::unlink(plan.temporary);
        writeReport(3, result);
        ::_exit(0);
    }
    const pid_t povray = ::fork();
    // In the child, the report closes by itself if execve succeeds, so povray never holds it. If
    // execve fails, it is still open for the lines that follow.
    if (povray == 0) {
        (void)::fcntl(3, F_SETFD, FD_CLOEXEC);
        ::execve(plan.program, plan.argv, environ);
        // Reached only when execve has failed. The keeper finds this stage after its wait and
        // leaves it in place.
        result.stage = KeeperReport::NotStarted;
        result.error = errno;
        writeReport(3, result);
        ::_exit(127);
    }
    if (povray < 0) {
        result.stage = KeeperReport::NotStarted;
        result.error = errno;
        (void)::unlink(plan.temporary);
        writeReport(3, result);
        ::_exit(0);
    }
    ::close(0);

    int status = 0;
    // With a render window, which stays until the user closes it, the
    // picture is put in place as soon as it is whole.
    bool watching = plan.early;
    // While watching, each round asks for povray's end without blocking, then looks at the
    // picture, then sleeps a tenth of a second. Otherwise waitpid blocks until the end.
    for (;;) {
        const pid_t ended = ::waitpid(povray, &status, watching ? WNOHANG : 0);
        if (ended == povray) break;
        if (ended < 0) {
            if (errno == EINTR) continue;
            (void)::unlink(plan.temporary);
            ::_exit(0);  // no report: Torvek says it lost track
        }
        if (wholePng(plan.temporary)) {
            // Whether the rename worked or not, watching ends here. Placed or NotPlaced also stops
            // the second attempt after the loop.
            result.picture = placePicture(plan, true, result.error);
            watching = false;
            continue;
        }
        const timespec pause{0, 100 * 1000 * 1000};
        (void)::nanosleep(&pause, nullptr);
    }
    // The report's stage may already say that povray could not be started.
    KeeperReport written;
    // Both processes write at offset 0, so the report must be read before the keeper's own would
    // cover the child's errno.
    if (::pread(3, &written, sizeof written, 0) == sizeof written &&
        written.stage == KeeperReport::NotStarted) {
        (void)::unlink(plan.temporary);
        ::_exit(0);
    }
    // Either no early look was wanted or povray ended before one found a whole picture. A picture
    // counts here only with exit code 0; one placed early stays whatever the exit code is.
    if (result.picture == KeeperReport::Discarded) {
        const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        result.picture = placePicture(plan, succeeded, result.error);
    }
    result.stage = KeeperReport::Ran;
    result.waitStatus = status;
    writeReport(3, result);
    ::_exit(0);
}

// Called by check, in Torvek itself, so it may allocate. pread leaves the file offset alone, which
// the processes writing the messages share.
QByteArray readOutput(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {};
    // Keeps the tail of a long log: with 20 MiB of messages, reading starts at 4 MiB.
    const off_t from = std::max<off_t>(0, info.st_size - kMostOutput);
    QByteArray bytes(static_cast<qsizetype>(info.st_size - from), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done,
                                  static_cast<std::size_t>(bytes.size() - done), from + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    // Cuts off the uninitialized rest if the read stopped early.
    bytes.truncate(done);
    return bytes;
}

}  // namespace

// One render under way, owned by jobs_. watch sets either notifier or poll, never both, and pidfd
// stays -1 with the timer.
struct RenderJobs::Job {
    pid_t keeper = -1;
    int pidfd = -1;
    int output = -1;
    int report = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> poll;
    std::string scenePath;
    std::string sceneName;  // as povray's messages name it
    QString picture;

    ~Job() {
        // The notifier goes before the descriptor it watches is closed. Closing these does not
        // stop the keeper, which has its own copies.
        notifier.reset();
        for (int fd : {pidfd, output, report}) {
            if (fd >= 0) ::close(fd);
        }
    }

    // What the render has to tell when it failed; nothing when it succeeded.
    std::vector<std::string> failureLines(const KeeperReport& result, const QByteArray& log,
                                          int& line) const;
};

// An empty result means success, and check relies on that. line gets the place of an error in this
// scene, or 0 when there is none to show.
std::vector<std::string> RenderJobs::Job::failureLines(const KeeperReport& result,
                                                       const QByteArray& log, int& line) const {
    line = 0;
    switch (result.stage) {
        case KeeperReport::NoFolder:
            return {QStringLiteral("Could not work in the scene's folder: %1")
                        .arg(errnoText(result.error))
                        .toStdString()};
        case KeeperReport::NotStarted:
            return {QStringLiteral("Could not start povray: %1")
                        .arg(errnoText(result.error))
                        .toStdString()};
        case KeeperReport::NotWritten:
            return {"The render could not be followed to its end."};
        default:
            break;
    }
    const int status = result.waitStatus;
    const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (succeeded && result.picture == KeeperReport::Placed) return {};

    std::vector<std::string> lines;
    // The messages are searched for errors only after a failed run, so a good exit with no picture
    // placed is explained by the last lines alone.
    std::vector<PovrayMessage> errors =
        succeeded
            ? std::vector<PovrayMessage>{}
            : povrayErrors(std::string_view(log.constData(), static_cast<std::size_t>(log.size())));
    // The scene as the user knows it, not as povray was given it.
    const std::string bareName = sceneName.starts_with("./") ? sceneName.substr(2) : std::string{};
    for (PovrayMessage& message : errors) {
        if (message.file == sceneName || (!bareName.empty() && message.file == bareName))
            message.file = scenePath;
    }
    // An error placed in another file, such as an include, leaves line at 0, since its number
    // would point to the wrong text in the scene.
    if (const PovrayMessage* place = firstPlace(errors); place && place->file == scenePath)
        line = place->line;
    for (const PovrayMessage& message : errors) lines.push_back(describe(message));

    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        lines.push_back(QStringLiteral("POV-Ray stopped: signal %1, %2")
                            .arg(signal)
                            .arg(QString::fromLocal8Bit(::strsignal(signal)))
                            .toStdString());
    } else if (!succeeded && lines.empty()) {
        // Only a fallback, for a failed exit whose messages held no error.
        lines.push_back(QStringLiteral("POV-Ray ended with exit code %1.")
                            .arg(WEXITSTATUS(status))
                            .toStdString());
    }
    if (result.picture == KeeperReport::NotPlaced) {
        lines.push_back(QStringLiteral("Could not put the picture in place as %1: %2")
                            .arg(picture, errnoText(result.error))
                            .toStdString());
    } else if (succeeded && result.picture == KeeperReport::Discarded) {
        lines.push_back(QStringLiteral("POV-Ray made no whole picture; %1 was left as it was.")
                            .arg(picture)
                            .toStdString());
    }
    return lines;
}

RenderJobs::RenderJobs(QObject* parent) : QObject(parent) {}

// Defined here, where Job is a complete type, as deleting the jobs needs. It ends the watching,
// not the renders.
RenderJobs::~RenderJobs() = default;

// Success means only that the keeper was forked. If povray then cannot be executed, that comes
// later, through the failure handler.
HostResult RenderJobs::start(const QString& povray, const PovrayLaunch& launch,
                             const std::string& scenePath) {
    const auto fail = [&](const QString& reason) {
        return HostResult::failure(QStringLiteral("Could not render %1: %2")
                                       .arg(QString::fromStdString(scenePath), reason)
                                       .toStdString());
    };
    // Owns the descriptors from here on, so each early return closes them.
    auto job = std::make_unique<Job>();
    job->scenePath = scenePath;
    job->sceneName = launch.sceneName.toStdString();
    job->picture = launch.outputPicture;
    job->output = inMemoryFile("povray messages");
    job->report = inMemoryFile("povray report");
    if (job->output < 0 || job->report < 0)
        return fail(QStringLiteral("no file for POV-Ray's messages: %1").arg(errnoText(errno)));

    const QString folder = QFileInfo(launch.outputPicture).absolutePath();
    const QString temporaryName = createTemporaryPicture(folder);
    if (temporaryName.isEmpty()) {
        return fail(
            QStringLiteral("cannot write the picture in %1: %2").arg(folder, errnoText(errno)));
    }
    const QByteArray temporary = QFile::encodeName(QDir(folder).filePath(temporaryName));
    // Each failure between here and the fork has to call this, or the empty file stays in the
    // user's folder. After the fork the keeper removes it.
    const auto dropTemporary = [&] { (void)::unlink(temporary.constData()); };

    // With /dev/null povray meets the end of its input at once instead of reading Torvek's own.
    const QByteArray inputPath = launch.standardInput.isEmpty()
                                     ? QByteArrayLiteral("/dev/null")
                                     : QFile::encodeName(launch.standardInput);
    const int input = ::open(inputPath.constData(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        // Saved first, because unlink may change errno.
        const int error = errno;
        dropTemporary();
        return fail(errnoText(error));
    }

    // Everything the keeper needs is made before the fork.
    QList<QByteArray> arguments{QFile::encodeName(povray)};
    for (const QString& argument : launch.arguments) arguments << argument.toUtf8();
    // Relative to the working folder, which keeps the folder's own name, and any character povray
    // cannot quote, out of this option.
    arguments << (QStringLiteral("+O\"./") + temporaryName + QLatin1Char('"')).toUtf8();
    // These pointers lead into the byte arrays of arguments, so that list must not change after
    // this.
    std::vector<char*> argv;
    for (QByteArray& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray program = QFile::encodeName(povray);
    const QByteArray workingFolder = QFile::encodeName(launch.workingDirectory);
    const QByteArray picture = QFile::encodeName(launch.outputPicture);
    const KeeperPlan plan{program.constData(),
                          argv.data(),
                          workingFolder.constData(),
                          temporary.constData(),
                          picture.constData(),
                          input,
                          job->output,
                          job->report,
                          launch.arguments.contains(QStringLiteral("+D"))};

    const pid_t keeper = ::fork();
    if (keeper == 0) runKeeper(plan);
    // Taken before close can change it. The keeper has its own copy of input.
    const int error = errno;
    ::close(input);
    if (keeper < 0) {
        dropTemporary();
        return fail(QStringLiteral("could not start povray: %1").arg(errnoText(error)));
    }
    job->keeper = keeper;
    // The job may be watched before it is in the list: its address does not change with the move,
    // and check runs only from the event loop.
    watch(*job);
    jobs_.push_back(std::move(job));
    return HostResult::success();
}

void RenderJobs::watch(Job& job) {
    // A raw pointer is enough for the handlers, since the job owns the notifier or timer that
    // calls them and check disables it before the job goes.
    Job* const watched = &job;
    job.pidfd = openPidfd(job.keeper);
    if (job.pidfd >= 0) {
        job.notifier = std::make_unique<QSocketNotifier>(job.pidfd, QSocketNotifier::Read);
        connect(job.notifier.get(), &QSocketNotifier::activated, this,
                [this, watched] { check(watched); });
        return;
    }
    // No pidfd on this kernel: look now and then.
    job.poll = std::make_unique<QTimer>();
    job.poll->setInterval(250);
    connect(job.poll.get(), &QTimer::timeout, this, [this, watched] { check(watched); });
    job.poll->start();
}

void RenderJobs::check(Job* job) {
    int status = 0;
    // Also reaps the keeper, which would otherwise stay as a zombie. An error other than an
    // interruption counts as an end, so the job is not kept forever.
    const pid_t ended = ::waitpid(job->keeper, &status, WNOHANG);
    if (ended == 0 || (ended < 0 && errno == EINTR)) return;

    KeeperReport result;
    // A keeper that died without a report leaves fewer bytes, and the fresh value then says
    // NotWritten.
    if (::pread(job->report, &result, sizeof result, 0) != sizeof result) result = KeeperReport{};
    int line = 0;
    const std::vector<std::string> lines = job->failureLines(result, readOutput(job->output), line);
    // Holds copies, because the job is gone by the time the handler gets it.
    const RenderFailure failure{job->scenePath, lines, line};

    // Taken out of the list first: the handler shows a modal box, and other
    // renders may end meanwhile.
    const auto found =
        std::find_if(jobs_.begin(), jobs_.end(), [job](const auto& j) { return j.get() == job; });
    if (found == jobs_.end()) return;
    std::unique_ptr<Job> done = std::move(*found);
    jobs_.erase(found);
    // Silenced before the reset below closes the pidfd, as the object itself lives on until
    // deleteLater takes effect.
    if (done->notifier) done->notifier->setEnabled(false);
    if (done->poll) done->poll->stop();
    // Deleting the notifier inside its own signal is not allowed.
    QObject* notifier = done->notifier.release();
    QObject* poll = done->poll.release();
    if (notifier) notifier->deleteLater();
    if (poll) poll->deleteLater();
    done.reset();

    const QString scene = QString::fromStdString(failure.scenePath);
    const bool failed = !failure.lines.empty();
    // The handler's box runs an event loop of its own, in which anything
    // may happen, this object's end included.
    const QPointer<RenderJobs> alive(this);
    if (failed && onFailure_) onFailure_(failure);
    // Emitted for good and failed renders alike, after the handler has returned, and not at all if
    // this object was destroyed in it.
    if (alive) Q_EMIT finished(scene, failed);
}

}  // namespace torvek
