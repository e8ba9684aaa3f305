#pragma once

#include <memory>
#include <string>

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

namespace torvek {

struct PreviewRun;

// The engine the preview renders with, as this platform finds it: the
// program, Torvek's include folder and POV-Ray's standard ones. When it
// cannot render, `unavailable` says why, for the user.
struct PreviewEngine {
    QString program;
    QString includeFolder;
    QStringList standardFolders;
    QString unavailable;
};
PreviewEngine findPreviewEngine();

// The platform's part of the live preview, under the renderer's one state
// machine (PovrayPreviewRenderer.cpp): the private folder and each run's
// folder in it, what a povray started ahead waits on and how it is handed
// its scene, the watch that sees it take its scene and close its picture,
// and how its process is tied to Torvek's life (PreviewPlacePosix.cpp,
// PreviewPlaceWin.cpp). Everything of a run's is reached through what this
// place opened itself.
//
// Its signals come from the event loop, never from inside a call.
class PreviewPlace : public QObject {
    Q_OBJECT

public:
    // Makes the private folder; valid() is false when that failed, and
    // error() says why.
    explicit PreviewPlace(QObject* parent = nullptr);
    // Removes the folder with everything in it.
    ~PreviewPlace() override;

    bool valid() const;
    QString error() const;
    QString path() const;

    // Removes the preview folders that killed Torvek runs left; from the
    // event loop, once the window is up.
    static void removeAbandoned();

    // Whether a povray can wait here for a scene that comes later.
    bool canWait() const;
    // Makes the run's folder, with the scene in it, or (no scene) with
    // what a povray started ahead waits on. False with `error` set for the
    // user; where povray cannot wait here after all, canWait() turns false.
    bool makeRun(PreviewRun& run, const std::string* scene, QString* error);
    // The scene file a run's povray is started on, in its folder.
    QString sceneArgument(const PreviewRun& run) const;
    // Whether POV-Ray's message names the run's scene file.
    static bool namesScene(const std::string& file);
    // Sets the process up to work in the run's folder and to end with
    // Torvek, however Torvek ends; started() follows once it runs. False
    // from started() when it could not be tied to Torvek: it is killed.
    void prepareProcess(PreviewRun& run, QProcess& process);
    bool started(PreviewRun& run, QProcess& process);
    // Hands the scene to the run's povray that waits for it; false when a
    // step failed (the render then runs plainly).
    bool handOver(PreviewRun& run, const std::string& scene);
    // Hands it over again to a povray that may have come to its wait only
    // after the first try.
    void handOverAgain(PreviewRun& run, const std::string& scene);
    // Its scene is taken: nothing more to watch for there.
    void sceneTaken(PreviewRun& run);
    // The run's picture when it is whole, the middle width x height of
    // the 4:3 render; null when it is missing, unfinished or unreadable.
    QImage takePicture(const PreviewRun& run, int width, int height);
    // The run is over: its watches and its folder go.
    void removeRun(PreviewRun& run);

Q_SIGNALS:
    // The run's povray has opened (taken) its scene.
    void sceneOpened(PreviewRun* run);
    // The run's picture was written; it may be whole.
    void pictureClosed(PreviewRun* run);
    // Events were lost: every run is to be looked at as it is.
    void eventsLost();

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace torvek
