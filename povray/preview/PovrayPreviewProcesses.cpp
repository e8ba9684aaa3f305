#include "povray/preview/PovrayPreviewRenderer.h"

#include <sys/inotify.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <utility>

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include "povray/preview/PreviewFolder.h"
#include "povray/render/PovrayLaunch.h"
#include "povray/settings/PovrayIncludePaths.h"

// The preview renderer's povray processes: made and ended with it, started
// in their folders, looked up, and what a failed one says. What happens to
// them is in PovrayPreviewRenderer.cpp.

namespace torvek {
namespace {

// How often a povray fed its scene that has not opened it yet is fed again
// through its FIFO: it may have reached the FIFO only after the first try.
constexpr int kFifoRetryMilliseconds = 50;
// The work threads of one preview povray, at most.
constexpr int kMostThreads = 4;

}  // namespace

PovrayPreviewRenderer::PovrayPreviewRenderer(QObject* parent) : QObject(parent) {
    renderLimit_.setSingleShot(true);
    renderLimit_.setInterval(kTimeLimitMilliseconds);
    connect(&renderLimit_, &QTimer::timeout, this, &PovrayPreviewRenderer::renderLimitReached);
    sceneOpenLimit_.setSingleShot(true);
    sceneOpenLimit_.setInterval(kOpenLimitMilliseconds);
    connect(&sceneOpenLimit_, &QTimer::timeout, this,
            &PovrayPreviewRenderer::sceneOpenLimitReached);
    fifoRetry_.setInterval(kFifoRetryMilliseconds);
    connect(&fifoRetry_, &QTimer::timeout, this, &PovrayPreviewRenderer::fifoRetryDue);
    sceneWaitLimit_.setSingleShot(true);
    sceneWaitLimit_.setInterval(kWaitLimitMilliseconds);
    connect(&sceneWaitLimit_, &QTimer::timeout, this,
            &PovrayPreviewRenderer::sceneWaitLimitReached);

    povray_ = QStandardPaths::findExecutable(QStringLiteral("povray"));
    includeFolder_ = povrayIncludeFolder();
    standardFolders_ = povrayStandardIncludeFolders();
    if (povray_.isEmpty()) {
        unavailable_ =
            tr("The live preview needs POV-Ray 3.7 (the program povray), which is not installed "
               "or not on the PATH.");
    } else if (includeFolder_.isEmpty()) {
        unavailable_ =
            tr("The live preview needs Torvek's POV-Ray include folder, which is missing.");
    } else if (!povrayCanQuote(includeFolder_)) {
        unavailable_ = tr("POV-Ray cannot read the name of Torvek's include folder %1; it takes "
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
                                                   int width, int height,
                                                   const QStringList& standardFolders) {
    QStringList arguments{
        QStringLiteral("-D"),
        QStringLiteral("+A"),
        QStringLiteral("+FN"),
        QStringLiteral("+WT%1").arg(std::clamp(QThread::idealThreadCount(), 1, kMostThreads)),
        QStringLiteral("+W%1").arg(previewRenderWidth(width, height)),
        QStringLiteral("+H%1").arg(height),
        QStringLiteral("+L\"%1\"").arg(includeFolder),
    };
    for (const QString& folder : standardFolders) {
        if (folder != includeFolder) arguments << QStringLiteral("+L\"%1\"").arg(folder);
    }
    arguments << QStringLiteral("+I") + scene << QStringLiteral("+O") + picture;
    return arguments;
}

PovrayPreviewRenderer::Run* PovrayPreviewRenderer::current() const {
    for (const auto& run : runs_) {
        if (rendersRequest(run->state)) return run.get();
    }
    return nullptr;
}

PovrayPreviewRenderer::Run* PovrayPreviewRenderer::waiting() const {
    for (const auto& run : runs_) {
        if (run->state == PreviewRunState::Waiting) return run.get();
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

std::vector<PreviewRunState> PovrayPreviewRenderer::runStates() const {
    std::vector<PreviewRunState> states;
    for (const auto& run : runs_) states.push_back(run->state);
    return states;
}

QString PovrayPreviewRenderer::folderPath() const { return folder_ ? folder_->path() : QString(); }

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
bool PovrayPreviewRenderer::canWait() const { return fifos_ && inotify_ && folder_; }

// Starts povray in a folder of its own, on the request's scene when there
// is one (which the run takes then), else on a FIFO, to wait there.
PovrayPreviewRenderer::Run* PovrayPreviewRenderer::launch(int width, int height, Request* request,
                                                          QString* error) {
    auto run = std::make_unique<Run>();
    run->name = QStringLiteral("run-%1").arg(++serial_);
    run->width = width;
    run->height = height;
    run->startedAhead = request == nullptr;
    run->state = run->startedAhead ? PreviewRunState::Waiting : PreviewRunState::Rendering;
    bool noFifo = false;
    if (!makeRunFolder(*run, folder_->fd(), folder_->path(), request ? &request->scene : nullptr,
                       error, &noFifo)) {
        // A folder without FIFOs: every render runs plainly.
        if (noFifo) fifos_ = false;
        removeEntry(folder_->fd(), QFile::encodeName(run->name).constData());
        return nullptr;
    }
    if (inotify_) {
        run->pictureWatch =
            ::inotify_add_watch(inotify_.get(), runPathThroughDescriptor(*run).constData(),
                                IN_CLOSE_WRITE | IN_ONLYDIR);
    }
    if (request) run->request = std::move(*request);
    Run* started = run.get();
    runs_.push_back(std::move(run));
    startPovray(*started);
    return started;
}

void PovrayPreviewRenderer::startPovray(Run& run) {
    auto* process = new QProcess(this);
    run.process = process;
    process->setProgram(povray_);
    process->setArguments(povrayArguments(includeFolder_, QLatin1String(Run::kSceneName),
                                          QLatin1String(Run::kPictureName), run.width, run.height,
                                          standardFolders_));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // povray ends with Torvek, also when Torvek is killed: a povray waiting
    // on its FIFO would otherwise wait for good. It works in the run's
    // folder as held, never as named.
    const pid_t parent = ::getpid();
    const int folder = run.folder.get();
    process->setChildProcessModifier([parent, folder] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::raise(SIGKILL);
        if (::fchdir(folder) != 0) ::_exit(127);
    });
    Run* started = &run;
    connect(process, &QProcess::finished, this, [this, started] { povrayEnded(*started); });
    connect(
        process, &QProcess::errorOccurred, this,
        [this, started](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) povrayEnded(*started);
        },
        Qt::QueuedConnection);
    process->start();
}

PreviewPicture PovrayPreviewRenderer::failure(Run& run, bool overtime) const {
    QProcess& process = *run.process;
    const std::string output = process.readAllStandardError().toStdString();
    if (overtime) {
        return {{},
                tr("POV-Ray took more than %1 seconds and was stopped.")
                    .arg(renderLimit_.interval() / 1000.0)
                    .toStdString()};
    }
    if (process.error() == QProcess::FailedToStart) {
        return {{}, tr("Could not start %1: %2").arg(povray_, process.errorString()).toStdString()};
    }
    return {{}, povrayFailureText(output, run.request->scene, process)};
}
}  // namespace torvek
