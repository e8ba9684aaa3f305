#include "PovrayPreviewRenderer.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include "PovrayLaunch.h"
#include "PovrayMessages.h"
#include "PreviewFolder.h"
#include "UniqueFd.h"
#include "WholePng.h"

namespace torvek {
namespace {

constexpr const char* kPictureName = "preview.png";
// The FIFO a waiting povray stops in, under this name and under the scene's.
constexpr const char* kFifoName = "feed";
// The scene of a waiting povray, written before it takes the scene's name.
constexpr const char* kNewSceneName = "scene.new";
// A scene line quoted in a message is cut to this many characters.
constexpr std::size_t kQuotedLineLimit = 120;
// A picture larger than this is not a preview's.
constexpr qint64 kPictureLimit = 64 * 1024 * 1024;
// How often a waiting povray that has not opened its scene yet is woken
// through its FIFO again.
constexpr int kProbeMilliseconds = 50;
// At most this many povray for the preview: the render and the one waiting.
constexpr int kMostProcesses = 2;
// The work threads of one preview povray, at most.
constexpr int kMostThreads = 4;

// The 4:3 render a picture `height` high is cut from, never narrower than
// the picture itself.
int renderWidth(int width, int height) { return std::max(width, (height * 4 + 1) / 3); }

int firstColumn(int width, int height) { return (renderWidth(width, height) - width) / 2; }

// Line `number` (counted from 1) of the text, without its line end and the
// blanks around it.
std::string lineOf(std::string_view text, int number) {
    for (int i = 1; i < number && !text.empty(); ++i) {
        const auto end = text.find('\n');
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    text = text.substr(0, text.find('\n'));
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
    if (text.size() > kQuotedLineLimit)
        return std::string(text.substr(0, kQuotedLineLimit)) + "...";
    return std::string(text);
}

// What a failed povray run said: its first error, and the scene's line
// where the error lies in the scene itself; then the signal that ended it,
// if one did (on a crash, QProcess's exit code is the signal).
std::string failureText(const std::string& output, const std::string& scene, const QProcess& run) {
    const bool crashed = run.exitStatus() == QProcess::CrashExit;
    const std::vector<PovrayMessage> errors = povrayErrors(output);
    if (!errors.empty()) {
        const PovrayMessage& first = errors.front();
        std::string text = describe(first);
        if (first.line > 0 && first.file == PovrayPreviewRenderer::kSceneName) {
            const std::string line = lineOf(scene, first.line);
            if (!line.empty()) text += "\nLine " + std::to_string(first.line) + ": " + line;
        }
        if (crashed) text += "\n" + povrayStoppedLine(run.exitCode());
        return text;
    }
    if (crashed) return povrayStoppedLine(run.exitCode());
    if (run.exitCode() != 0) {
        return "POV-Ray ended with exit code " + std::to_string(run.exitCode()) + ".";
    }
    return "POV-Ray wrote no picture.";
}

// Writes all of `text` to a new file `name` in the folder; false with errno
// set when that fails.
bool writeNewFile(int folderFd, const char* name, const std::string& text) {
    UniqueFd file(
        ::openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return false;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(file.get(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    const int error = file.close();
    errno = error;
    return error == 0;
}

// The bytes of the plain file `name` in the folder; empty when it cannot be
// read.
QByteArray readFile(int folderFd, const char* name) {
    const UniqueFd file(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > kPictureLimit) {
        return {};
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) return bytes;
        bytes.append(buffer, n);
        if (bytes.size() > kPictureLimit) return {};
    }
}

// Writes the scene into a FIFO whose reader may have gone already: that
// must not end Torvek with SIGPIPE.
void writeToFifo(int fd, const std::string& text) {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    ssize_t n = 0;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EPIPE) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&old, SIGPIPE)) {
            const timespec none{};
            sigtimedwait(&pipe, nullptr, &none);
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

// One povray and its folder.
struct PovrayPreviewRenderer::Run {
    QString name;  // its folder in the preview's folder
    UniqueFd folder;
    QProcess* process = nullptr;
    int width = 0;
    int height = 0;
    bool waits = false;              // started on the FIFO, to get its scene later
    std::optional<Request> request;  // what it renders
    bool opened = false;             // povray has opened the scene
    bool ending = false;             // killed, or its picture taken: nothing more to tell
    bool overtime = false;           // killed for taking too long
    bool reaped = false;
    int pictureWatch = -1;
    int sceneWatch = -1;
};

PovrayPreviewRenderer::PovrayPreviewRenderer(QObject* parent) : QObject(parent) {
    limit_.setSingleShot(true);
    limit_.setInterval(kTimeLimitMilliseconds);
    connect(&limit_, &QTimer::timeout, this, [this] {
        Run* run = current();
        if (!run) return;
        run->overtime = true;
        run->process->kill();
    });
    openLimit_.setSingleShot(true);
    openLimit_.setInterval(kOpenLimitMilliseconds);
    connect(&openLimit_, &QTimer::timeout, this, [this] {
        if (Run* run = current(); run && !run->opened) giveUp(*run);
    });
    probe_.setInterval(kProbeMilliseconds);
    connect(&probe_, &QTimer::timeout, this, [this] {
        Run* run = current();
        if (run && !run->opened) {
            probe(*run);
        } else {
            probe_.stop();
        }
    });
    waitLimit_.setSingleShot(true);
    waitLimit_.setInterval(kWaitLimitMilliseconds);
    connect(&waitLimit_, &QTimer::timeout, this, &PovrayPreviewRenderer::rest);

    povray_ = QStandardPaths::findExecutable(QStringLiteral("povray"));
    includeFolder_ = povrayIncludeFolder();
    if (povray_.isEmpty()) {
        unavailable_ = QStringLiteral(
            "The live preview needs POV-Ray 3.7 (the program povray), which is not installed "
            "or not on the PATH.");
    } else if (includeFolder_.isEmpty()) {
        unavailable_ = QStringLiteral(
            "The live preview needs Torvek's POV-Ray include folder, which is missing.");
    } else if (!povrayCanQuote(includeFolder_)) {
        unavailable_ = QStringLiteral(
                           "POV-Ray cannot read the name of Torvek's include folder %1; it takes "
                           "only plain ASCII there, without double quotes or backslashes.")
                           .arg(includeFolder_);
    }
    // From the event loop: the window is built first.
    QTimer::singleShot(0, this, [] { PreviewFolder::removeAbandoned(PreviewFolder::parent()); });
}

PovrayPreviewRenderer::~PovrayPreviewRenderer() {
    for (const auto& run : runs_) {
        QObject::disconnect(run->process, nullptr, this, nullptr);
        run->process->kill();
    }
    for (const auto& run : runs_) {
        run->process->waitForFinished(5000);
        delete run->process;
    }
    runs_.clear();
    delete events_;
    inotify_.reset();
    folder_.reset();
}

std::string PovrayPreviewRenderer::unavailableReason() const { return unavailable_.toStdString(); }

// The whole 4:3 picture: tracing only the middle columns would save little
// of povray's time and would change the antialiasing at their edges. A
// picture this small is traced as fast by four threads as by more, and
// starting a thread for every core of a larger machine costs povray more
// than the trace (the pixels are the same).
QStringList PovrayPreviewRenderer::povrayArguments(const QString& includeFolder,
                                                   const QString& scene, const QString& picture,
                                                   int width, int height) {
    return {
        QStringLiteral("-D"),
        QStringLiteral("+A"),
        QStringLiteral("+FN"),
        QStringLiteral("+WT%1").arg(std::clamp(QThread::idealThreadCount(), 1, kMostThreads)),
        QStringLiteral("+W%1").arg(renderWidth(width, height)),
        QStringLiteral("+H%1").arg(height),
        QStringLiteral("+L\"%1\"").arg(includeFolder),
        QStringLiteral("+I") + scene,
        QStringLiteral("+O") + picture,
    };
}

PovrayPreviewRenderer::Run* PovrayPreviewRenderer::current() const {
    for (const auto& run : runs_) {
        if (run->request && !run->ending) return run.get();
    }
    return nullptr;
}

PovrayPreviewRenderer::Run* PovrayPreviewRenderer::waiting() const {
    for (const auto& run : runs_) {
        if (run->waits && !run->request && !run->ending) return run.get();
    }
    return nullptr;
}

int PovrayPreviewRenderer::running() const { return static_cast<int>(runs_.size()); }

std::vector<qint64> PovrayPreviewRenderer::processIds() const {
    std::vector<qint64> ids;
    for (const auto& run : runs_) {
        if (run->process->processId() > 0) ids.push_back(run->process->processId());
    }
    return ids;
}

qint64 PovrayPreviewRenderer::waitingProcessId() const {
    const Run* run = waiting();
    return run ? run->process->processId() : 0;
}

QString PovrayPreviewRenderer::folderPath() const { return folder_ ? folder_->path() : QString(); }

void PovrayPreviewRenderer::prepare(int width, int height) {
    if (!unavailable_.isEmpty()) return;
    prepared_ = true;
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    wake();
    QString error;
    if (!makeFolder(&error)) return;
    if (Run* run = waiting(); run && (run->width != width_ || run->height != height_)) end(*run);
    launchPending();
}

void PovrayPreviewRenderer::start(std::string sceneText, int width, int height, Done done) {
    Request request{std::move(sceneText), std::max(1, width), std::max(1, height), std::move(done)};
    failed_.reset();
    next_.reset();
    if (Run* run = current()) end(*run);
    if (!unavailable_.isEmpty()) return failSoon(std::move(request), unavailable_);
    QString error;
    if (!makeFolder(&error)) return failSoon(std::move(request), error);
    if (prepared_) {
        width_ = request.width;
        height_ = request.height;
    }
    wake();
    Run* ready = waiting();
    if (ready && (ready->width != request.width || ready->height != request.height)) {
        end(*ready);
        ready = nullptr;
    }
    if (ready) {
        handOver(*ready, std::move(request));
    } else {
        next_ = std::move(request);
    }
    launchPending();
}

void PovrayPreviewRenderer::cancel() {
    prepared_ = false;
    next_.reset();
    failed_.reset();
    waitLimit_.stop();
    for (const auto& run : runs_) {
        if (!run->ending) end(*run);
    }
}

bool PovrayPreviewRenderer::busy() const {
    return current() != nullptr || next_.has_value() || failed_.has_value();
}

// A failure found before povray ran is reported from the event loop, as
// any other outcome is; a newer start or a cancel drops it.
void PovrayPreviewRenderer::failSoon(Request request, const QString& message) {
    failed_ = std::move(request);
    const std::string text = message.toStdString();
    QTimer::singleShot(0, this, [this, text] {
        if (!failed_) return;
        const Done done = std::move(failed_->done);
        failed_.reset();
        done(PreviewPicture{{}, text});
    });
}

bool PovrayPreviewRenderer::makeFolder(QString* error) {
    if (folder_) return true;
    auto folder = std::make_unique<PreviewFolder>();
    if (!folder->valid()) {
        *error = folder->error();
        return false;
    }
    folder_ = std::move(folder);
    inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (inotify_) {
        events_ = new QSocketNotifier(inotify_.get(), QSocketNotifier::Read, this);
        connect(events_, &QSocketNotifier::activated, this, &PovrayPreviewRenderer::readEvents);
    }
    return true;
}

// A povray waits on a FIFO only where its picture and the opening of its
// scene can be watched.
bool PovrayPreviewRenderer::canWait() { return fifos_ && inotify_ && folder_; }

// First the render that waits for room, then the povray that waits for
// the next render; never more than two povray.
void PovrayPreviewRenderer::launchPending() {
    if (next_ && running() < kMostProcesses) {
        Request request = std::move(*next_);
        next_.reset();
        QString error;
        Run* run = launch(request.width, request.height, &request.scene, &error);
        if (!run) return failSoon(std::move(request), error);
        run->request = std::move(request);
        begin(*run);
    }
    if (!next_ && prepared_ && !resting_ && !waiting() && running() < kMostProcesses && canWait()) {
        QString error;
        if (launch(width_, height_, nullptr, &error)) waitLimit_.start();
    }
}

// Starts povray in a folder of its own, on the scene when there is one,
// else on a FIFO, to wait there.
PovrayPreviewRenderer::Run* PovrayPreviewRenderer::launch(int width, int height,
                                                          const std::string* scene,
                                                          QString* error) {
    auto run = std::make_unique<Run>();
    run->name = QStringLiteral("run-%1").arg(++serial_);
    run->width = width;
    run->height = height;
    run->waits = scene == nullptr;
    if (!prepareFolder(*run, scene, error)) {
        removeEntry(folder_->fd(), QFile::encodeName(run->name).constData());
        return nullptr;
    }
    Run* started = run.get();
    runs_.push_back(std::move(run));
    startPovray(*started);
    return started;
}

// The run's folder with its scene, or with the FIFO that stands for it.
bool PovrayPreviewRenderer::prepareFolder(Run& run, const std::string* scene, QString* error) {
    const QByteArray name = QFile::encodeName(run.name);
    const QString path = QDir(folder_->path()).filePath(run.name);
    if (::mkdirat(folder_->fd(), name.constData(), 0700) == 0) {
        run.folder.reset(::openat(folder_->fd(), name.constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!run.folder) {
        *error = QStringLiteral("Could not make a folder for the preview in %1: %2")
                     .arg(folder_->path(), qt_error_string(errno));
        return false;
    }
    const int dir = run.folder.get();
    if (scene && !writeNewFile(dir, kSceneName, *scene)) {
        *error = QStringLiteral("Could not write the preview's scene %1: %2")
                     .arg(QDir(path).filePath(QLatin1String(kSceneName)), qt_error_string(errno));
        return false;
    }
    if (!scene && (::mkfifoat(dir, kFifoName, 0600) != 0 ||
                   ::linkat(dir, kFifoName, dir, kSceneName, 0) != 0)) {
        // A folder without FIFOs: every render runs plainly.
        fifos_ = false;
        return false;
    }
    if (inotify_) {
        run.pictureWatch = ::inotify_add_watch(inotify_.get(), QFile::encodeName(path).constData(),
                                               IN_CLOSE_WRITE | IN_ONLYDIR | IN_DONT_FOLLOW);
    }
    return true;
}

void PovrayPreviewRenderer::startPovray(Run& run) {
    auto* process = new QProcess(this);
    run.process = process;
    process->setProgram(povray_);
    process->setArguments(povrayArguments(includeFolder_, QLatin1String(kSceneName),
                                          QLatin1String(kPictureName), run.width, run.height));
    process->setWorkingDirectory(QDir(folder_->path()).filePath(run.name));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // povray ends with Torvek, also when Torvek is killed: a povray waiting
    // on its FIFO would otherwise wait for good.
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::raise(SIGKILL);
    });
    Run* started = &run;
    connect(process, &QProcess::finished, this, [this, started] { finished(*started); });
    connect(
        process, &QProcess::errorOccurred, this,
        [this, started](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) finished(*started);
        },
        Qt::QueuedConnection);
    process->start();
}

// The scene goes to a plain file that takes the FIFO's name; then a povray
// waiting in the FIFO is woken, and its next open finds the scene.
void PovrayPreviewRenderer::handOver(Run& run, Request request) {
    const int dir = run.folder.get();
    const QString path = QDir(folder_->path()).filePath(run.name);
    ::unlinkat(dir, kNewSceneName, 0);
    if (!writeNewFile(dir, kNewSceneName, request.scene)) {
        end(run);
        next_ = std::move(request);
        return;
    }
    run.sceneWatch = ::inotify_add_watch(
        inotify_.get(),
        QFile::encodeName(QDir(path).filePath(QLatin1String(kNewSceneName))).constData(),
        IN_OPEN | IN_DONT_FOLLOW);
    if (run.sceneWatch < 0 || ::renameat(dir, kNewSceneName, dir, kSceneName) != 0) {
        end(run);
        next_ = std::move(request);
        return;
    }
    run.request = std::move(request);
    begin(run);
    probe(run);
    if (!run.opened) probe_.start();
}

// A povray in its first open of the FIFO gets the scene there and goes on;
// one that has not come so far yet will open the plain file.
void PovrayPreviewRenderer::probe(Run& run) {
    const UniqueFd fifo(::openat(run.folder.get(), kFifoName, O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (fifo) writeToFifo(fifo.get(), run.request->scene);
}

void PovrayPreviewRenderer::begin(Run& run) {
    run.opened = !run.waits;
    limit_.start();
    if (run.opened) {
        openLimit_.stop();
    } else {
        openLimit_.start();
    }
}

// A waiting povray that does not take its scene: it is ended, and the
// render runs plainly.
void PovrayPreviewRenderer::giveUp(Run& run) {
    Request request = std::move(*run.request);
    end(run);
    next_ = std::move(request);
    launchPending();
}

// Ends the povray; nothing of it is told any more.
void PovrayPreviewRenderer::end(Run& run) {
    if (&run == current()) {
        limit_.stop();
        openLimit_.stop();
        probe_.stop();
    }
    run.ending = true;
    run.request.reset();
    run.process->kill();
}

void PovrayPreviewRenderer::readEvents() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: look at the render as it is.
                if (Run* run = current()) {
                    run->opened = true;
                    openLimit_.stop();
                    pictureClosed(*run);
                }
                continue;
            }
            const auto found = std::find_if(runs_.begin(), runs_.end(), [event](const auto& run) {
                return event->wd == run->sceneWatch || event->wd == run->pictureWatch;
            });
            if (found == runs_.end()) continue;
            Run& run = **found;
            if (event->wd == run.sceneWatch && (event->mask & IN_OPEN)) {
                ::inotify_rm_watch(inotify_.get(), run.sceneWatch);
                run.sceneWatch = -1;
                run.opened = true;
                if (&run == current()) {
                    openLimit_.stop();
                    probe_.stop();
                }
            } else if (event->wd == run.pictureWatch && (event->mask & IN_CLOSE_WRITE) &&
                       event->len > 0 && std::strcmp(event->name, kPictureName) == 0) {
                pictureClosed(run);
            }
        }
    }
}

// POV-Ray writes its picture once, whole, when the render is done.
void PovrayPreviewRenderer::pictureClosed(Run& run) {
    if (run.ending || !run.request) return;
    PreviewPicture picture;
    if (takePicture(run, &picture)) deliver(run, std::move(picture));
}

bool PovrayPreviewRenderer::takePicture(Run& run, PreviewPicture* picture) const {
    const QByteArray bytes = readFile(run.folder.get(), kPictureName);
    const std::string_view whole(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!wholePng(whole, whole)) return false;
    const QImage image = QImage::fromData(bytes, "PNG");
    if (image.isNull()) return false;
    const Request& request = *run.request;
    picture->image =
        image.copy(firstColumn(request.width, request.height), 0, request.width, request.height);
    picture->error.clear();
    return !picture->image.isNull();
}

// The picture is told; the povray that made it is ended at once, and no
// one waits for it.
void PovrayPreviewRenderer::deliver(Run& run, PreviewPicture picture) {
    const Done done = std::move(run.request->done);
    end(run);
    launchPending();
    done(picture);
}

PreviewPicture PovrayPreviewRenderer::failure(Run& run) const {
    QProcess& process = *run.process;
    const std::string output = process.readAllStandardError().toStdString();
    if (run.overtime) {
        return {{},
                QStringLiteral("POV-Ray took more than %1 seconds and was stopped.")
                    .arg(limit_.interval() / 1000.0)
                    .toStdString()};
    }
    if (process.error() == QProcess::FailedToStart) {
        return {{},
                QStringLiteral("Could not start %1: %2")
                    .arg(povray_, process.errorString())
                    .toStdString()};
    }
    return {{}, failureText(output, run.request->scene, process)};
}

void PovrayPreviewRenderer::finished(Run& run) {
    if (run.reaped) return;
    run.reaped = true;
    std::optional<Request> told;
    PreviewPicture picture;
    if (run.request && !run.ending) {
        limit_.stop();
        openLimit_.stop();
        probe_.stop();
        const bool ran = run.process->exitStatus() == QProcess::NormalExit &&
                         run.process->exitCode() == 0 && !run.overtime;
        if (ran && takePicture(run, &picture)) {
            told = std::move(run.request);
        } else if (run.waits && !run.overtime &&
                   (!run.opened || run.process->exitStatus() == QProcess::CrashExit)) {
            // A waiting povray gone before it read its scene, or killed by
            // a signal that Torvek did not send: the render runs plainly,
            // and a plain run of a scene that kills povray says so.
            next_ = std::move(run.request);
        } else {
            picture = failure(run);
            told = std::move(run.request);
        }
    } else if (run.waits && !run.request && !run.ending) {
        // A waiting povray that went by itself is not started again until
        // the next render: it might go again at once.
        resting_ = true;
    }
    if (inotify_) {
        if (run.pictureWatch >= 0) ::inotify_rm_watch(inotify_.get(), run.pictureWatch);
        if (run.sceneWatch >= 0) ::inotify_rm_watch(inotify_.get(), run.sceneWatch);
    }
    run.process->deleteLater();
    removeEntry(folder_->fd(), QFile::encodeName(run.name).constData());
    runs_.erase(std::find_if(runs_.begin(), runs_.end(),
                             [&run](const std::unique_ptr<Run>& r) { return r.get() == &run; }));
    launchPending();
    if (told) told->done(picture);
}

// The waiting povray has waited as long as it may: it is ended, and none is
// started until the next render. (POV-Ray 3.7 aborts a render whose scene
// comes some nine seconds after it started; and a povray that waits wakes
// up on its own now and then, which an idle Torvek must not.)
void PovrayPreviewRenderer::rest() {
    if (Run* run = waiting()) {
        resting_ = true;
        end(*run);
    }
}

void PovrayPreviewRenderer::wake() { resting_ = false; }

}  // namespace torvek
