#include "povray/preview/PovrayPreviewRenderer.h"

#include <algorithm>
#include <utility>

#include "povray/preview/PreviewPlace.h"

// The renderer's state machine: what each call and each event does to the
// runs (see PreviewRunState.h). How a povray is started and what a failed
// one says is in PovrayPreviewProcesses.cpp.

namespace torvek {
namespace {

// At most this many povray for the preview: the render and the one waiting.
constexpr int kMostProcesses = 2;

}  // namespace

void PovrayPreviewRenderer::prepare(int width, int height) {
    if (!unavailable_.isEmpty()) return;
    readiness_ = PreviewReadiness::Ready;
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    QString error;
    if (!makeFolder(&error)) return;
    sizeChanged(width_, height_);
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
    // A render after a halt: the povray for the next one is started again.
    if (readiness_ == PreviewReadiness::Halted) readiness_ = PreviewReadiness::Ready;
    if (readiness_ == PreviewReadiness::Ready) {
        width_ = request.width;
        height_ = request.height;
    }
    sizeChanged(request.width, request.height);
    if (Run* ready = waiting()) {
        handOver(*ready, std::move(request));
    } else {
        next_ = std::move(request);
    }
    launchPending();
}

// Cancelled: every povray goes, the waiting one too, and none waits again
// until the next prepare.
void PovrayPreviewRenderer::cancel() {
    readiness_ = PreviewReadiness::Off;
    next_.reset();
    failed_.reset();
    for (const auto& run : runs_) {
        if (run->state != PreviewRunState::Ending) end(*run);
    }
}

bool PovrayPreviewRenderer::busy() const {
    return current() != nullptr || next_.has_value() || failed_.has_value();
}

// Another picture size: a povray started ahead for the old one is of no use.
void PovrayPreviewRenderer::sizeChanged(int width, int height) {
    if (Run* run = waiting(); run && (run->width != width || run->height != height)) end(*run);
}

// Scene written: the povray waiting for it is handed its scene (the
// platform's way, PreviewPlace.h). When a step fails, that povray is ended
// and the render runs plainly.
void PovrayPreviewRenderer::handOver(Run& run, Request request) {
    if (!place_->handOver(run, request.scene)) {
        end(run);
        next_ = std::move(request);
        return;
    }
    run.request = std::move(request);
    run.on(PreviewRunEvent::SceneWritten);
    beginRender(run);
    qCDebug(previewStages, "scene handed over");
    handOverRetry_.start();
}

void PovrayPreviewRenderer::handOverRetryDue() {
    Run* run = current();
    if (run && run->state == PreviewRunState::Fed) {
        place_->handOverAgain(*run, run->request->scene);
    } else {
        handOverRetry_.stop();
    }
}

void PovrayPreviewRenderer::sceneOpened(Run& run) {
    place_->sceneTaken(run);
    if (&run == current()) {
        sceneOpenLimit_.stop();
        handOverRetry_.stop();
    }
    run.on(PreviewRunEvent::SceneOpened);
    qCDebug(previewStages, "scene opened");
}

// A povray fed its scene that has not opened it within the open limit is
// given up: it is ended, and the render runs plainly.
void PovrayPreviewRenderer::sceneOpenLimitReached() {
    Run* run = current();
    if (!run || run->state != PreviewRunState::Fed) return;
    Request request = std::move(*run->request);
    stopRenderTimers();
    run->on(PreviewRunEvent::OpenLimit);
    forget(*run);
    next_ = std::move(request);
    launchPending();
}

// The render has taken too long: its povray is killed, and its failure is
// told once it is reaped.
void PovrayPreviewRenderer::renderLimitReached() {
    Run* run = current();
    if (!run) return;
    run->on(PreviewRunEvent::TimeLimit);
    run->process->kill();
}

// Events were lost: the render is looked at as it is.
void PovrayPreviewRenderer::eventsLost() {
    Run* run = current();
    if (!run) return;
    run->on(PreviewRunEvent::EventsLost);
    sceneOpenLimit_.stop();
    pictureClosed(*run);
}

// POV-Ray writes its picture once, whole, when the render is done. The
// picture is told; the povray that made it is ended at once, and no one
// waits for it.
void PovrayPreviewRenderer::pictureClosed(Run& run) {
    if (!rendersRequest(run.state)) return;
    qCDebug(previewStages, "picture closed");
    PreviewPicture picture{place_->takePicture(run, run.request->width, run.request->height), {}};
    if (picture.image.isNull()) return;
    deliver(run, std::move(picture));
}

void PovrayPreviewRenderer::deliver(Run& run, PreviewPicture picture) {
    const Done done = std::move(run.request->done);
    if (&run == current()) stopRenderTimers();
    run.on(PreviewRunEvent::PictureTaken);
    forget(run);
    launchPending();
    done(picture);
}

// Ends the povray; nothing of it is told any more.
void PovrayPreviewRenderer::end(Run& run) {
    if (&run == current()) stopRenderTimers();
    run.on(PreviewRunEvent::Ended);
    forget(run);
}

// A povray that has nothing more to tell is killed.
void PovrayPreviewRenderer::forget(Run& run) {
    run.request.reset();
    run.process->kill();
}

void PovrayPreviewRenderer::stopRenderTimers() {
    renderLimit_.stop();
    sceneOpenLimit_.stop();
    handOverRetry_.stop();
}

void PovrayPreviewRenderer::beginRender(Run& run) {
    renderLimit_.start();
    if (run.state == PreviewRunState::Fed) {
        sceneOpenLimit_.start();
    } else {
        sceneOpenLimit_.stop();
    }
}

// Povray ended: what its render gave is told, or the render runs plainly
// when a povray started ahead went before it could render.
void PovrayPreviewRenderer::povrayEnded(Run& run) {
    const PreviewRunState was = run.state;
    if (was == PreviewRunState::Gone) return;
    run.on(PreviewRunEvent::PovrayEnded);
    std::optional<Request> told;
    PreviewPicture picture;
    if (rendersRequest(was)) {
        stopRenderTimers();
        const bool overtime = was == PreviewRunState::Overtime;
        const bool crashed = run.process->exitStatus() == QProcess::CrashExit;
        const bool ran = !crashed && run.process->exitCode() == 0 && !overtime;
        if (ran) picture.image = place_->takePicture(run, run.request->width, run.request->height);
        if (!picture.image.isNull()) {
            told = std::move(run.request);
        } else if (run.startedAhead && !overtime && (was == PreviewRunState::Fed || crashed)) {
            // A povray started ahead gone before it read its scene, or
            // killed by a signal that Torvek did not send: the render runs
            // plainly, and a plain run of a scene that kills povray says so.
            next_ = std::move(run.request);
        } else {
            picture = failure(run, overtime);
            told = std::move(run.request);
        }
    } else if (was == PreviewRunState::Waiting && readiness_ == PreviewReadiness::Ready) {
        // A povray started ahead that went by itself is not started again
        // until the next render: it might go again at once.
        readiness_ = PreviewReadiness::Halted;
    }
    run.process->deleteLater();
    place_->removeRun(run);
    runs_.erase(std::find_if(runs_.begin(), runs_.end(),
                             [&run](const std::unique_ptr<Run>& r) { return r.get() == &run; }));
    launchPending();
    if (told) told->done(picture);
}

// First the render that waits for room, then the povray that waits for
// the next render; never more than two povray.
void PovrayPreviewRenderer::launchPending() {
    if (next_ && running() < kMostProcesses) {
        Request request = std::move(*next_);
        next_.reset();
        QString error;
        Run* run = launch(request.width, request.height, &request, &error);
        if (!run) return failSoon(std::move(request), error);
        beginRender(*run);
    }
    if (!next_ && readiness_ == PreviewReadiness::Ready && !waiting() &&
        running() < kMostProcesses && canWait()) {
        QString error;
        (void)launch(width_, height_, nullptr, &error);
    }
}
}  // namespace torvek
