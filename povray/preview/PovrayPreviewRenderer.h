#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "povray/interface/PreviewRenderer.h"
#include "povray/preview/PreviewRun.h"
#include "povray/preview/PreviewRunState.h"

namespace torvek {

class PreviewPlace;
struct PreviewEngine;

// PreviewRenderer over POV-Ray 3.7's engine (povray on POSIX systems,
// POV-Ray's own console engine on Windows): one engine is kept waiting
// ahead of time, so that a change is rendered without the engine's
// start-up, and the picture is taken the moment it is whole. How an engine
// waits and is handed its scene is the platform's (PreviewPlace.h). It must
// never run more than two engines (the render and the one waiting), let one
// outlive Torvek, use CPU while nothing changes, or block the window. Its
// states and events are in PreviewRunState.h; how it works and why:
// DEVELOPERS.md ("The live preview's renderer") and docs/preview.md.
class PovrayPreviewRenderer : public QObject, public PreviewRenderer {
    Q_OBJECT

public:
    // Looks up the engine and Torvek's include folder, once, and removes
    // the preview folders that killed Torvek runs left.
    explicit PovrayPreviewRenderer(QObject* parent = nullptr);
    // The same with the engine given (the tests' stand-ins).
    explicit PovrayPreviewRenderer(const PreviewEngine& engine, QObject* parent = nullptr);
    // Kills every povray it started and removes the folder with its files.
    ~PovrayPreviewRenderer() override;

    std::string unavailableReason() const override;
    void prepare(int width, int height) override;
    void start(std::string sceneText, int width, int height, Done done) override;
    void cancel() override;
    bool busy() const override;

    // The arguments povray gets for a picture width x height of the scene
    // file `scene`, written to `picture`: the 4:3 render the picture is the
    // middle of. POV-Ray's standard include folders follow Torvek's, as
    // for the renders (PovrayIncludePaths.h): a povray.ini of the user's
    // without Library_Path would otherwise leave no colors.inc.
    static QStringList povrayArguments(const QString& includeFolder, const QString& scene,
                                       const QString& picture, int width, int height,
                                       const QStringList& standardFolders = {});

    // The name of the scene file in a run's folder, as POV-Ray's messages
    // name it.
    static constexpr const char* kSceneName = PreviewRun::kSceneName;

    // A render that takes longer is ended and reported as failed: a scene
    // can hold a loop that never ends.
    void setTimeLimit(int milliseconds) { renderLimit_.setInterval(milliseconds); }
    static constexpr int kTimeLimitMilliseconds = 30000;
    // A waiting povray that has not opened its scene this long after it got
    // it is given up: the render runs plainly instead.
    void setOpenLimit(int milliseconds) { sceneOpenLimit_.setInterval(milliseconds); }
    static constexpr int kOpenLimitMilliseconds = 4000;

    // What runs now, for the curious and the tests: the process ids of
    // every povray not yet reaped, and of the one waiting for a scene (0
    // for none).
    std::vector<qint64> processIds() const;
    qint64 waitingProcessId() const;
    // The private folder, empty until the first run.
    QString folderPath() const;
    // The state of every povray not yet reaped, oldest first.
    std::vector<PreviewRunState> runStates() const;

private:
    using Request = PreviewRequest;
    using Run = PreviewRun;

    // The events, each moving the runs on (see PreviewRunState.h).
    void handOver(Run& run, Request request);  // the scene written
    void sceneOpened(Run& run);
    void pictureClosed(Run& run);
    void povrayEnded(Run& run);
    void renderLimitReached();
    void sceneOpenLimitReached();
    void handOverRetryDue();
    void eventsLost();
    void sizeChanged(int width, int height);

    // The steps they take.
    bool makeFolder(QString* error);
    bool canWait() const;
    void launchPending();
    Run* launch(int width, int height, Request* request, QString* error);
    void startPovray(Run& run);
    void beginRender(Run& run);
    void end(Run& run);
    void stopRenderTimers();
    void forget(Run& run);
    void deliver(Run& run, PreviewPicture picture);
    PreviewPicture failure(Run& run, bool overtime) const;
    void failSoon(Request request, const QString& message);
    Run* current() const;
    Run* waiting() const;
    int running() const;

    QString povray_;
    QString includeFolder_;
    QStringList standardFolders_;
    QString unavailable_;
    PreviewPlace* place_ = nullptr;  // made with the first run
    int serial_ = 0;                 // names the runs' folders

    std::vector<std::unique_ptr<Run>> runs_;  // every povray not yet reaped
    std::optional<Request> next_;             // a plain run that waits for room
    std::optional<Request> failed_;           // could not start; told from the event loop
    PreviewReadiness readiness_ = PreviewReadiness::Off;
    int width_ = 0;  // the size the povray started ahead renders
    int height_ = 0;

    QTimer renderLimit_;     // until the current render is given up as endless
    QTimer sceneOpenLimit_;  // until the current render's povray opens its scene
    QTimer handOverRetry_;   // until a povray that came to its wait late is fed again
};

}  // namespace torvek
