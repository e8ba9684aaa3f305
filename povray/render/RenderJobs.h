#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>

#include "HostServices.h"
#include "ProgressWatch.h"
#include "RenderFailure.h"
#include "RenderWatcher.h"

class QSocketNotifier;
class QTimer;

namespace torvek {

struct PovrayLaunch;
struct RenderSettings;
struct SavedScene;

// The renders Torvek has started, each followed until it ends, without ever
// blocking the window.
//
// Each render runs under a keeper, the small program torvek-render-keeper
// (RenderKeeper.h), started in a session of its own: it starts povray,
// waits for it and then puts the picture in place. povray reads exactly the
// bytes saved, from its standard input, and writes the picture and its
// render state file into a private folder of the render's own; the keeper
// moves the picture over the old one, by a rename through the folder's
// descriptor, only when povray succeeded and the PNG is whole (with a
// render window, as soon as it is whole, since the window stays until the
// user closes it). The scene's folder is held by the descriptor the save
// used, so a folder moved, renamed or replaced meanwhile still gets its
// picture, and no other folder does. A render leaves nothing in the folder
// but the scene and its picture: a failed, cancelled or killed one keeps
// the old picture.
// povray's messages go to a private in-memory file and the keeper's report
// to a second one, so nothing blocks or breaks when Torvek goes away:
// closing Torvek leaves running renders running, and their keepers still
// finish their pictures.
//
// Torvek sees a keeper end through a pidfd (or, on an old kernel, by looking
// every quarter second), reads what povray said and reports a failed render
// to the failure handler, on the UI thread, one call per render.
//
// A watcher (RenderWatcher.h), when there is one, hears of each render's
// start, its progress (ProgressWatch.h) and its end; through it a render
// can be cancelled, which ends povray and reports no failure.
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
                     const std::string& scenePath, const SavedScene& scene,
                     RenderStart about = {});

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
    struct Job;
    void watch(Job& job);
    void check(Job* job);

    std::vector<std::unique_ptr<Job>> jobs_;
    FailureHandler onFailure_;
    ProgressWatch progress_{this};
    int lastId_ = 0;
};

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
