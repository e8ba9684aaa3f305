#pragma once

#include <optional>
#include <string>

#include <QLoggingCategory>
#include <QProcess>
#include <QString>

#include "platform/UniqueFd.h"
#include "povray/interface/PreviewRenderer.h"
#include "povray/preview/PreviewRunState.h"

namespace torvek {

// The steps of a render as they happen, for the preview benchmark; off
// unless its debug messages are turned on ("torvek.preview.stages").
Q_DECLARE_LOGGING_CATEGORY(previewStages)

// A render asked for: the scene, the picture's size, whom to tell.
struct PreviewRequest {
    std::string scene;
    int width = 0;
    int height = 0;
    PreviewRenderer::Done done;
};

// One preview povray and its folder, "run-<n>" in the preview's folder.
// Its scene file is kSceneName; one started ahead of time has a FIFO there
// instead, also named kFifoName, and gets its scene written to kNewSceneName
// first, which then takes the FIFO's place.
struct PreviewRun {
    static constexpr const char* kSceneName = "preview.pov";
    static constexpr const char* kPictureName = "preview.png";
    static constexpr const char* kFifoName = "feed";
    static constexpr const char* kNewSceneName = "scene.new";

    PreviewRunState state = PreviewRunState::Rendering;
    bool startedAhead = false;  // started on the FIFO, to get its scene later
    QString name;               // its folder in the preview's folder
    UniqueFd folder;
    QProcess* process = nullptr;
    int width = 0;
    int height = 0;
    std::optional<PreviewRequest> request;  // what it renders
    int pictureWatch = -1;                  // inotify watches; -1 for none
    int sceneWatch = -1;

    void on(PreviewRunEvent event) { state = nextState(state, event); }
};

// Makes the run's folder in `parentFd` (at `parentPath`) with the scene in
// it, or with the FIFO that stands for the scene when `scene` is null.
// False with `error` set for the user, or with `noFifo` set when the
// folder's file system has no FIFOs.
bool makeRunFolder(PreviewRun& run, int parentFd, const QString& parentPath,
                   const std::string* scene, QString* error, bool* noFifo);

// The scene of a povray waiting on its FIFO goes to a new file (false with
// errno set when it cannot be written), which then takes the FIFO's name.
bool writeNewSceneFile(PreviewRun& run, const std::string& scene);
bool moveNewSceneInPlace(PreviewRun& run);

// Writes the scene into the FIFO of a povray that waits in its first open
// of it, which lets it go on; one that has not come so far yet will open
// the plain file. Nothing happens when no povray holds the FIFO.
void feedFifo(const PreviewRun& run, const std::string& scene);

// The run's picture, when it is whole: the middle width x height of the
// 4:3 render. Null when it is missing, unfinished or unreadable.
QImage takeRunPicture(const PreviewRun& run, int width, int height);

// What a failed povray said: its first error, with the scene's line where
// the error lies in the scene itself; then the signal that ended it, if one
// did.
std::string povrayFailureText(const std::string& output, const std::string& scene,
                              const QProcess& process);

// The run's folder, or `name` in it, as a path that leads there and
// nowhere else, whatever is renamed meanwhile: inotify takes paths only.
QByteArray runPathThroughDescriptor(const PreviewRun& run, const char* name = nullptr);

// The 4:3 render a picture `height` high is cut from, never narrower than
// the picture itself.
int previewRenderWidth(int width, int height);

}  // namespace torvek
