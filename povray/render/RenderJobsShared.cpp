// What the renders share on both platforms: the list of the renders
// followed, their numbers, what the watcher hears of their start, cancel, and the end of each, told
// to the watcher and the failure handler from the keeper's report. The platform's start and its
// hold on the keeper are RenderJobsPosix.cpp and RenderJobsWin.cpp.
#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QPointer>

#include "povray/render/RenderJob.h"
#include "povray/render/RenderJobs.h"
#include "povray/settings/RenderSettings.h"

namespace torvek {
namespace {

// The texts the user reads, in Qt's translations.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(RenderJobs)
};

}  // namespace

HostResult cannotStartRender(const std::string& scenePath, const QString& reason) {
    return HostResult::failure(Text::tr("Could not render %1: %2")
                                   .arg(QString::fromStdString(scenePath), reason)
                                   .toStdString());
}

RenderStart renderStartOf(const RenderSettings& settings) {
    RenderStart about;
    if (!settings.povrayOwn) {
        about.width = settings.size.width();
        about.height = settings.size.height();
        about.quality = renderQualityName(settings.quality).toStdString();
    }
    return about;
}

std::vector<std::string> RenderJobs::Job::failureLines(const KeeperReport& result,
                                                       int& line) const {
    RenderOutcome outcome;
    switch (result.stage) {
        case KeeperReport::NoFolder:
            outcome.stage = RenderOutcome::Stage::NoFolder;
            break;
        case KeeperReport::NotStarted:
            outcome.stage = RenderOutcome::Stage::NotStarted;
            break;
        case KeeperReport::Ran:
            outcome.stage = RenderOutcome::Stage::Ran;
            break;
        default:
            outcome.stage = RenderOutcome::Stage::Lost;
            break;
    }
    outcome.error = result.error;
    keeper->readStatus(result.waitStatus, outcome);
    outcome.picture = static_cast<RenderOutcome::Picture>(result.picture);
    const QByteArray log = keeper->messages();
    return renderFailureLines(
        outcome, scene, std::string_view(log.constData(), static_cast<std::size_t>(log.size())),
        line);
}

RenderJobs::RenderJobs(QObject* parent) : QObject(parent) {}

RenderJobs::~RenderJobs() = default;

void RenderJobs::follow(std::unique_ptr<Job> job, RenderStart about, std::string picturePath,
                        ProgressWatch::Reader read, ProgressWatch::Placement placement) {
    job->id = ++lastId_;
    Job* const watched = job.get();
    job->keeper->watch(this, [this, watched] { check(watched); });
    const int id = job->id;
    const std::string scenePath = job->scene.scenePath;
    jobs_.push_back(std::move(job));
    if (RenderWatcher* watcher = progress_.watcher()) {
        about.id = id;
        about.scenePath = scenePath;
        about.picturePath = std::move(picturePath);
        about.cancel = [jobs = QPointer<RenderJobs>(this), id] {
            if (jobs) jobs->cancel(id);
        };
        watcher->renderStarted(about);
        progress_.follow(id, std::move(read), std::move(placement));
    }
}

void RenderJobs::cancel(int id) {
    const auto found =
        std::find_if(jobs_.begin(), jobs_.end(), [id](const auto& job) { return job->id == id; });
    if (found == jobs_.end() || (*found)->cancelled) return;
    (*found)->cancelled = true;
    (*found)->keeper->cancel();
}

void RenderJobs::check(Job* job) {
    if (!job->keeper->ended()) return;

    const KeeperReport result = job->keeper->report();
    int line = 0;
    const std::vector<std::string> lines = job->failureLines(result, line);
    const RenderFailure failure{job->scene.scenePath, lines, line};
    // A cancelled render is no failure; one cancelled once its picture was
    // in place has succeeded.
    const bool cancelled = job->cancelled && result.picture != KeeperReport::Placed;
    const bool failed = !lines.empty() && !job->cancelled;
    const int id = job->id;
    std::shared_ptr<const PlacedPicture> placed;
    if (result.picture == KeeperReport::Placed)
        placed = job->keeper->placed(result.pictureDevice, result.pictureFile);

    // Taken out of the list first: the handler shows a modal box, and other
    // renders may end meanwhile.
    const auto found =
        std::find_if(jobs_.begin(), jobs_.end(), [job](const auto& j) { return j.get() == job; });
    if (found == jobs_.end()) return;
    std::unique_ptr<Job> done = std::move(*found);
    jobs_.erase(found);
    done->keeper->stopWatching();
    done.reset();

    const QString scene = QString::fromStdString(failure.scenePath);
    progress_.forget(id);
    if (RenderWatcher* watcher = progress_.watcher()) {
        using Outcome = RenderEnd::Outcome;
        watcher->renderEnded(id, {cancelled ? Outcome::Cancelled
                                  : failed  ? Outcome::Failed
                                            : Outcome::Succeeded,
                                  failed ? failure.lines.front() : std::string(), placed});
    }
    // The handler's box runs an event loop of its own, in which anything
    // may happen, this object's end included.
    const QPointer<RenderJobs> alive(this);
    if (failed && onFailure_) onFailure_(failure);
    if (alive) Q_EMIT finished(scene, failed);
}

}  // namespace torvek
