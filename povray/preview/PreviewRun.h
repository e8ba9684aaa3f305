#pragma once

#include <optional>
#include <string>

#include <QLoggingCategory>
#include <QProcess>
#include <QString>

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

// One preview povray and its folder, "run-<n>" in the preview's folder,
// with its scene kSceneName and its picture kPictureName. What it waits on
// when it is started ahead of time, and how it is handed its scene, is the
// platform's (PreviewPlace.h).
struct PreviewRun {
    static constexpr const char* kSceneName = "preview.pov";
    // A PPM: POV-Ray writes it in a fraction of the time its PNG takes
    // (the compression), with the same pixels.
    static constexpr const char* kPictureName = "preview.ppm";

    PreviewRunState state = PreviewRunState::Rendering;
    bool startedAhead = false;  // started to wait, to get its scene later
    QString name;               // its folder in the preview's folder
    QProcess* process = nullptr;
    int width = 0;
    int height = 0;
    std::optional<PreviewRequest> request;  // what it renders

    void on(PreviewRunEvent event) { state = nextState(state, event); }
};

// The picture in the PPM `bytes`, when they are a whole PPM of the 4:3
// render a picture width x height is cut from: its middle width x height.
// Null when they are not.
QImage previewPicture(const QByteArray& bytes, int width, int height);

// What a failed povray said: its first error, with the scene's line where
// the error lies in the scene itself; then the signal that ended it, if one
// did.
std::string povrayFailureText(const std::string& output, const std::string& scene,
                              const QProcess& process);

// The 4:3 render a picture `height` high is cut from, never narrower than
// the picture itself.
int previewRenderWidth(int width, int height);

}  // namespace torvek
