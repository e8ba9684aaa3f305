#include "povray/preview/PovrayPreviewRenderer.h"

#include <algorithm>
#include <utility>

#include <QThread>
#include <QTimer>

#include "povray/preview/PreviewPlace.h"

// The preview renderer's povray processes: made and ended with it, started
// in their folders, looked up, and what a failed one says. What happens to
// them is in PovrayPreviewRenderer.cpp.

namespace torvek {
namespace {

// How often a povray handed its scene that has not taken it yet is handed
// it again: it may have come to its wait only after the first try.
constexpr int kHandOverRetryMilliseconds = 50;
// The work threads of one preview povray, at most.
constexpr int kMostThreads = 4;

}  // namespace

PovrayPreviewRenderer::PovrayPreviewRenderer(QObject* parent)
    : PovrayPreviewRenderer(findPreviewEngine(), parent) {}

PovrayPreviewRenderer::PovrayPreviewRenderer(const PreviewEngine& engine, QObject* parent)
    : QObject(parent) {
    renderLimit_.setSingleShot(true);
    renderLimit_.setInterval(kTimeLimitMilliseconds);
    connect(&renderLimit_, &QTimer::timeout, this, &PovrayPreviewRenderer::renderLimitReached);
    sceneOpenLimit_.setSingleShot(true);
    sceneOpenLimit_.setInterval(kOpenLimitMilliseconds);
    connect(&sceneOpenLimit_, &QTimer::timeout, this,
            &PovrayPreviewRenderer::sceneOpenLimitReached);
    handOverRetry_.setInterval(kHandOverRetryMilliseconds);
    connect(&handOverRetry_, &QTimer::timeout, this, &PovrayPreviewRenderer::handOverRetryDue);

    povray_ = engine.program;
    includeFolder_ = engine.includeFolder;
    standardFolders_ = engine.standardFolders;
    unavailable_ = engine.unavailable;
    // From the event loop: the window is built first.
    QTimer::singleShot(0, this, [] { PreviewPlace::removeAbandoned(); });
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
    delete place_;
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
        QStringLiteral("+FP"),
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

QString PovrayPreviewRenderer::folderPath() const { return place_ ? place_->path() : QString(); }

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
    if (place_) return true;
    auto* place = new PreviewPlace(this);
    if (!place->valid()) {
        *error = place->error();
        delete place;
        return false;
    }
    place_ = place;
    connect(place_, &PreviewPlace::sceneOpened, this,
            [this](PreviewRun* run) { sceneOpened(*run); });
    connect(place_, &PreviewPlace::pictureClosed, this,
            [this](PreviewRun* run) { pictureClosed(*run); });
    connect(place_, &PreviewPlace::eventsLost, this, &PovrayPreviewRenderer::eventsLost);
    return true;
}

bool PovrayPreviewRenderer::canWait() const { return place_ && place_->canWait(); }

// Starts povray in a folder of its own, on the request's scene when there
// is one (which the run takes then), else to wait for one.
PovrayPreviewRenderer::Run* PovrayPreviewRenderer::launch(int width, int height, Request* request,
                                                          QString* error) {
    auto run = std::make_unique<Run>();
    run->name = QStringLiteral("run-%1").arg(++serial_);
    run->width = width;
    run->height = height;
    run->startedAhead = request == nullptr;
    run->state = run->startedAhead ? PreviewRunState::Waiting : PreviewRunState::Rendering;
    if (!place_->makeRun(*run, request ? &request->scene : nullptr, error)) return nullptr;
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
    process->setArguments(povrayArguments(includeFolder_, place_->sceneArgument(run),
                                          QLatin1String(Run::kPictureName), run.width, run.height,
                                          standardFolders_));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    place_->prepareProcess(run, *process);
    Run* started = &run;
    connect(process, &QProcess::finished, this, [this, started] { povrayEnded(*started); });
    connect(
        process, &QProcess::errorOccurred, this,
        [this, started](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) povrayEnded(*started);
        },
        Qt::QueuedConnection);
    process->start();
    if (process->state() != QProcess::NotRunning && !place_->started(run, *process))
        process->kill();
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
