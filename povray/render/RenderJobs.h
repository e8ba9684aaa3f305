#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>

#include "host/interface/HostServices.h"
#include "povray/interface/RenderFailure.h"
#include "povray/interface/RenderWatcher.h"
#include "povray/render/ProgressWatch.h"

namespace torvek {

struct PovrayLaunch;
struct RenderSettings;
struct SavedScene;

// The renders Torvek has started, each followed until it ends, without ever
// blocking the window. Each runs under the keeper torvek-render-keeper
// (RenderKeeper.h), which puts the picture in place only when it is whole;
// a render must never leave anything in the scene's folder but the scene
// and its picture, nor stop when Torvek goes away. Failed renders go to the
// failure handler, on the UI thread, one call each; a watcher
// (RenderWatcher.h) hears of each render's start, progress and end, and may
// cancel it. How and why: DEVELOPERS.md ("A render's way") and
// docs/renders.md.
class RenderJobs : public QObject {
    Q_OBJECT

public:
    using FailureHandler = std::function<void(const RenderFailure&)>;

    explicit RenderJobs(QObject* parent = nullptr);
    // Stops following the renders; they go on.
    ~RenderJobs() override;

    void setFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }
    void setWatcher(RenderWatcher* watcher) { progress_.setWatcher(watcher); }

    // Starts `povray` as `launch` says, for the scene named `scenePath` (as
    // the user knows it: reports name it so), on the bytes of `scene` and in
    // its folder (SavedScene.h): neither is looked up by name again. The
    // watcher hears of it as `about` says (its size and quality), with its
    // number, scene, picture and cancel filled in.
    HostResult start(const QString& povray, const PovrayLaunch& launch,
                     const std::string& scenePath, const SavedScene& scene, RenderStart about = {});

    // Ends the render `id` (RenderStart::id) and povray with it: the old
    // picture stays, nothing is left behind, and no failure is reported.
    void cancel(int id);

    // A number for a render that is not followed here (POV-Ray for
    // Windows'), from the same series as the followed ones.
    int nextId() { return ++lastId_; }

    // Renders started and not yet ended.
    int running() const { return static_cast<int>(jobs_.size()); }

Q_SIGNALS:
    // A render ended; `failed` when it was reported to the failure handler.
    void finished(const QString& scenePath, bool failed);

private:
    // Each platform's start (RenderJobsPosix.cpp, RenderJobsWin.cpp) hands
    // its started keeper to the part both share (RenderJobsShared.cpp):
    // numbered, watched, and told to the watcher with `picturePath` and its
    // progress as `read` and `placement` give it (ProgressWatch.h).
    struct Job;
    void follow(std::unique_ptr<Job> job, RenderStart about, std::string picturePath,
                ProgressWatch::Reader read, ProgressWatch::Placement placement = {});
    void check(Job* job);

    std::vector<std::unique_ptr<Job>> jobs_;
    FailureHandler onFailure_;
    ProgressWatch progress_{this};
    int lastId_ = 0;
};

// What the watcher hears of a render with `settings` (RenderStart): its
// size and quality, or nothing of them when POV-Ray's own settings rule.
RenderStart renderStartOf(const RenderSettings& settings);

// Starts the renderer of a renderer command line (RendererCommand.h) through
// `jobs`; any other command line fails. POV-Ray's standard include folders
// are on its library path (PovrayIncludePaths.h), and the render takes its
// size and quality from `settings` (RenderSettings.h); without them, from
// POV-Ray's own settings.
// With `lastSave` for the command line's scene, the render takes its bytes
// and its folder from there; without, they are taken as they are at the
// start (the file read once, whole).
HostResult startRenderer(std::string_view commandLine, RenderJobs& jobs);
HostResult startRenderer(std::string_view commandLine, RenderJobs& jobs,
                         const RenderSettings& settings,
                         const std::shared_ptr<const SavedScene>& lastSave = {});

}  // namespace torvek
