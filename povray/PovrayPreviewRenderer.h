#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "PreviewRenderer.h"

class QTemporaryDir;

namespace torvek {

// PreviewRenderer over POV-Ray 3.7's `povray`, started with QProcess with
// no render window, in a private temporary folder that goes when the
// renderer goes. At most one povray runs at a time: a newer scene ends the
// older render (it is killed) and starts once that one has gone.
class PovrayPreviewRenderer : public QObject, public PreviewRenderer {
    Q_OBJECT

public:
    // Looks up povray on the PATH and Torvek's include folder, once.
    explicit PovrayPreviewRenderer(QObject* parent = nullptr);
    // Kills a running render and removes the folder with its files.
    ~PovrayPreviewRenderer() override;

    std::string unavailableReason() const override;
    void start(std::string sceneText, int width, int height, Done done) override;
    void cancel() override;
    bool busy() const override;

    // The arguments povray gets for a picture width x height of the scene
    // file `scene`, written to `picture`: the 4:3 render the picture is the
    // middle of.
    static QStringList povrayArguments(const QString& includeFolder, const QString& scene,
                                       const QString& picture, int width, int height);

    // The name of the scene file in the folder, as POV-Ray's messages name it.
    static constexpr const char* kSceneName = "preview.pov";

    // A render that takes longer is ended and reported as failed: a scene
    // can hold a loop that never ends.
    void setTimeLimit(int milliseconds) { limit_.setInterval(milliseconds); }
    static constexpr int kTimeLimitMilliseconds = 30000;

private:
    struct Request {
        std::string scene;
        int width = 0;
        int height = 0;
        Done done;
    };

    void launchNext();
    void failSoon(Request request, const QString& message);
    void finished(QProcess* process);
    PreviewPicture result(QProcess& process, const Request& request) const;

    QString povray_;
    QString includeFolder_;
    QString unavailable_;
    std::unique_ptr<QTemporaryDir> folder_;  // made with the first render

    QProcess* process_ = nullptr;  // the render running, or the one being ended
    bool ending_ = false;          // process_ was killed: its outcome is of no use
    bool overtime_ = false;        // process_ was killed for taking too long
    QTimer limit_;
    std::optional<Request> running_;  // what process_ renders while not ending
    std::optional<Request> next_;     // waits for the ended render to go
    std::optional<Request> failed_;   // could not start; told from the event loop
};

}  // namespace torvek
