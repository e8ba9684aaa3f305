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

#include "PreviewRenderer.h"
#include "UniqueFd.h"

class QSocketNotifier;

namespace torvek {

class PreviewFolder;

// PreviewRenderer over POV-Ray 3.7's `povray`, started with QProcess with
// no render window, each run in a folder of its own inside the preview's
// private folder (see PreviewFolder.h), which goes when the renderer goes.
//
// Once prepared, one povray is kept waiting with the preview's size and
// options, started ahead of time: its scene file is a FIFO, and povray
// waits in its first open of it. A render writes the scene to a plain file
// that takes the FIFO's name, then writes the scene into the FIFO too,
// which lets povray go on: its own start-up is over by then. (POV-Ray reads
// a scene only from a file it can seek in, never from a FIFO; every open
// after the first finds the whole scene in the plain file.) The picture is
// taken as soon as povray closes it, whole, and that povray is ended; the
// next one is started as soon as the one before has its scene. Without a
// FIFO (or inotify) every render is a plain run.
//
// At most two povray run for the preview: the render and the one waiting.
// A newer scene ends the older render (it is killed) and goes to the one
// waiting. A waiting povray that gets no scene within its wait limit is
// ended, and no other is started until the next render, which runs
// plainly: POV-Ray cannot wait much longer, and while nothing changes
// nothing of the preview's uses CPU. A waiting povray that dies, or does
// not open its scene within the open limit, leaves its render to a plain
// run. Every povray gets SIGKILL when Torvek itself goes, however it goes.
class PovrayPreviewRenderer : public QObject, public PreviewRenderer {
    Q_OBJECT

public:
    // Looks up povray on the PATH and Torvek's include folder, once, and
    // removes the preview folders that killed Torvek runs left.
    explicit PovrayPreviewRenderer(QObject* parent = nullptr);
    // Kills every povray it started and removes the folder with its files.
    ~PovrayPreviewRenderer() override;

    std::string unavailableReason() const override;
    void prepare(int width, int height) override;
    void start(std::string sceneText, int width, int height, Done done) override;
    void cancel() override;
    bool busy() const override;

    // The arguments povray gets for a picture width x height of the scene
    // file `scene`, written to `picture`: the 4:3 render the picture is the
    // middle of.
    static QStringList povrayArguments(const QString& includeFolder, const QString& scene,
                                       const QString& picture, int width, int height);

    // The name of the scene file in a run's folder, as POV-Ray's messages
    // name it.
    static constexpr const char* kSceneName = "preview.pov";

    // A render that takes longer is ended and reported as failed: a scene
    // can hold a loop that never ends.
    void setTimeLimit(int milliseconds) { limit_.setInterval(milliseconds); }
    static constexpr int kTimeLimitMilliseconds = 30000;
    // A waiting povray that has not opened its scene this long after it got
    // it is given up: the render runs plainly instead.
    void setOpenLimit(int milliseconds) { openLimit_.setInterval(milliseconds); }
    static constexpr int kOpenLimitMilliseconds = 4000;
    // A waiting povray that has had no scene this long after it started is
    // ended. POV-Ray 3.7 aborts a render whose scene comes after about nine
    // seconds.
    void setWaitLimit(int milliseconds) { waitLimit_.setInterval(milliseconds); }
    static constexpr int kWaitLimitMilliseconds = 7000;

    // What runs now, for the curious and the tests: the process ids of
    // every povray not yet reaped, and of the one waiting for a scene (0
    // for none).
    std::vector<qint64> processIds() const;
    qint64 waitingProcessId() const;
    // The private folder, empty until the first run.
    QString folderPath() const;

private:
    struct Request {
        std::string scene;
        int width = 0;
        int height = 0;
        Done done;
    };
    struct Run;

    bool makeFolder(QString* error);
    bool canWait();
    void launchPending();
    Run* launch(int width, int height, const std::string* scene, QString* error);
    bool prepareFolder(Run& run, const std::string* scene, QString* error);
    void startPovray(Run& run);
    void handOver(Run& run, Request request);
    void probe(Run& run);
    void begin(Run& run);
    void giveUp(Run& run);
    void end(Run& run);
    void readEvents();
    void pictureClosed(Run& run);
    void finished(Run& run);
    void deliver(Run& run, PreviewPicture picture);
    bool takePicture(Run& run, PreviewPicture* picture) const;
    PreviewPicture failure(Run& run) const;
    void failSoon(Request request, const QString& message);
    void rest();
    void wake();
    Run* current() const;
    Run* waiting() const;
    int running() const;

    QString povray_;
    QString includeFolder_;
    QString unavailable_;
    std::unique_ptr<PreviewFolder> folder_;  // made with the first run
    UniqueFd inotify_;                       // picture and scene watches; none without
    QSocketNotifier* events_ = nullptr;
    bool fifos_ = true;  // false once the folder has refused a FIFO
    int serial_ = 0;     // names the runs' folders

    std::vector<std::unique_ptr<Run>> runs_;  // every povray not yet reaped
    std::optional<Request> next_;             // a plain run that waits for room
    std::optional<Request> failed_;           // could not start; told from the event loop
    bool prepared_ = false;                   // a povray is to wait for the next render
    bool resting_ = false;                    // none is to wait until the next render
    int width_ = 0;                           // the size the waiting povray renders
    int height_ = 0;

    QTimer limit_;      // the time limit of the current render
    QTimer openLimit_;  // until the current render's povray opens its scene
    QTimer probe_;      // wakes a povray that reached its FIFO late
    QTimer waitLimit_;  // until the waiting povray is ended
};

}  // namespace torvek
