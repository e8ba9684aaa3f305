/*
 * Runs one povray child process at a time and hands its outcome back through a callback. A request
 * waits in next_, moves to running_ when launchNext() writes the scene and starts the process, and
 * leaves through finished(), which asks result() for the picture or the error text. A request that
 * cannot be launched goes to failed_ and is answered from the event loop. process_ stays set until
 * the child has really gone, even after a kill, so a new launch never shares the folder with an
 * old render.
 */
#include "PovrayPreviewRenderer.h"

#include <algorithm>
#include <utility>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "PovrayLaunch.h"
#include "PovrayMessages.h"

namespace torvek {
namespace {

constexpr const char* kPictureName = "preview.png";
// A scene line quoted in a message is cut to this many characters.
constexpr std::size_t kQuotedLineLimit = 120;

// The 4:3 render a picture `height` high is cut from, never narrower than
// the picture itself.
int renderWidth(int width, int height) { return std::max(width, (height * 4 + 1) / 3); }

// The spare columns are split evenly, an odd one falling on the right. For a picture 100 x 240 the
// render is (960 + 1) / 3 = 320 wide, so the cut starts at column (320 - 100) / 2 = 110.
int firstColumn(int width, int height) { return (renderWidth(width, height) - width) / 2; }

// Line `number` (counted from 1) of the text, without its line end and the
// blanks around it.
std::string lineOf(std::string_view text, int number) {
    // Each turn drops one line. A number past the last line leaves the text empty, and the result
    // is then empty too.
    for (int i = 1; i < number && !text.empty(); ++i) {
        const auto end = text.find('\n');
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    text = text.substr(0, text.find('\n'));
    const auto first = text.find_first_not_of(" \t\r");
    // A blank line has to leave here: first would be npos, and substr() throws on a start past the
    // end.
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
    if (text.size() > kQuotedLineLimit)
        return std::string(text.substr(0, kQuotedLineLimit)) + "...";
    return std::string(text);
}

// What a failed povray run said: its first error, and the scene's line
// where the error lies in the scene itself; then the signal that ended it,
// if one did (on a crash, QProcess's exit code is the signal).
std::string failureText(const std::string& output, const std::string& scene, const QProcess& run) {
    const bool crashed = run.exitStatus() == QProcess::CrashExit;
    const std::vector<PovrayMessage> errors = povrayErrors(output);
    if (!errors.empty()) {
        const PovrayMessage& first = errors.front();
        std::string text = describe(first);
        // povray gets the scene by its bare name, so an equal name means the scene itself. An
        // error in an include file has a line number of that other file, and quoting the scene's
        // line for it would mislead.
        if (first.line > 0 && first.file == PovrayPreviewRenderer::kSceneName) {
            const std::string line = lineOf(scene, first.line);
            if (!line.empty()) text += "\nLine " + std::to_string(first.line) + ": " + line;
        }
        if (crashed) text += "\n" + povrayStoppedLine(run.exitCode());
        return text;
    }
    if (crashed) return povrayStoppedLine(run.exitCode());
    if (run.exitCode() != 0) {
        return "POV-Ray ended with exit code " + std::to_string(run.exitCode()) + ".";
    }
    // Reached when povray exited with 0 and reported no error, but its picture could not be
    // loaded.
    return "POV-Ray wrote no picture.";
}

}  // namespace

PovrayPreviewRenderer::PovrayPreviewRenderer(QObject* parent) : QObject(parent) {
    limit_.setSingleShot(true);
    limit_.setInterval(kTimeLimitMilliseconds);
    connect(&limit_, &QTimer::timeout, this, [this] {
        // The timer may fire when no process is left or when the process is already being ended
        // for a newer scene or a cancel; neither is a timeout to report.
        if (!process_ || ending_) return;
        overtime_ = true;
        process_->kill();
    });
    povray_ = QStandardPaths::findExecutable(QStringLiteral("povray"));
    includeFolder_ = povrayIncludeFolder();
    // Only the first obstacle found is kept. The text stays for the life of this object, and
    // launchNext() answers every request with it.
    if (povray_.isEmpty()) {
        unavailable_ = QStringLiteral(
            "The live preview needs POV-Ray 3.7 (the program povray), which is not installed "
            "or not on the PATH.");
    } else if (includeFolder_.isEmpty()) {
        unavailable_ = QStringLiteral(
            "The live preview needs Torvek's POV-Ray include folder, which is missing.");
    } else if (!povrayCanQuote(includeFolder_)) {
        unavailable_ = QStringLiteral(
                           "POV-Ray cannot read the name of Torvek's include folder %1; it takes "
                           "only plain ASCII there, without double quotes or backslashes.")
                           .arg(includeFolder_);
    }
}

// The signals are cut first, so that the kill cannot call finished() on an object being destroyed.
// The wait gives povray up to five seconds to go before the members, and with them the folder it
// works in, are destroyed.
PovrayPreviewRenderer::~PovrayPreviewRenderer() {
    if (process_) {
        QObject::disconnect(process_, nullptr, this, nullptr);
        process_->kill();
        process_->waitForFinished(5000);
        delete process_;
    }
}

std::string PovrayPreviewRenderer::unavailableReason() const { return unavailable_.toStdString(); }

// The whole 4:3 picture: tracing only the middle columns would save little
// of povray's time and would change the antialiasing at their edges.
QStringList PovrayPreviewRenderer::povrayArguments(const QString& includeFolder,
                                                   const QString& scene, const QString& picture,
                                                   int width, int height) {
    // The double quotes around the include folder are part of the argument, since QProcess passes
    // each list entry on without a shell; hence the constructor's povrayCanQuote() check. Scene
    // and picture go unquoted, as plain names relative to the working directory.
    return {
        QStringLiteral("-D"),
        QStringLiteral("+A"),
        QStringLiteral("+FN"),
        QStringLiteral("+W%1").arg(renderWidth(width, height)),
        QStringLiteral("+H%1").arg(height),
        QStringLiteral("+L\"%1\"").arg(includeFolder),
        QStringLiteral("+I") + scene,
        QStringLiteral("+O") + picture,
    };
}

// A request still waiting in next_ is overwritten and its callback dropped, so only the newest
// scene survives a burst of calls. Sizes below 1 become 1. With a process present the launch is
// left to finished().
void PovrayPreviewRenderer::start(std::string sceneText, int width, int height, Done done) {
    next_ = Request{std::move(sceneText), std::max(1, width), std::max(1, height), std::move(done)};
    if (!process_) {
        launchNext();
    } else if (!ending_) {
        ending_ = true;
        process_->kill();
    }
}

// Only asks for the end: busy() stays true until the killed process has reported back through
// finished().
void PovrayPreviewRenderer::cancel() {
    next_.reset();
    failed_.reset();
    if (process_ && !ending_) {
        ending_ = true;
        process_->kill();
    }
}

bool PovrayPreviewRenderer::busy() const {
    return process_ != nullptr || next_.has_value() || failed_.has_value();
}

// A failure found before povray ran is reported from the event loop, as
// any other outcome is; a newer start or a cancel drops it.
void PovrayPreviewRenderer::failSoon(Request request, const QString& message) {
    failed_ = std::move(request);
    const std::string text = message.toStdString();
    QTimer::singleShot(0, this, [this, text] {
        if (!failed_) return;
        // The callback is taken out and failed_ cleared before the call, so that the callback
        // finds the renderer idle and may call start() again.
        const Done done = std::move(failed_->done);
        failed_.reset();
        done(PreviewPicture{{}, text});
    });
}

// Needs next_ set and process_ null, which both callers ensure.
void PovrayPreviewRenderer::launchNext() {
    Request request = std::move(*next_);
    next_.reset();
    failed_.reset();
    if (!unavailable_.isEmpty()) return failSoon(std::move(request), unavailable_);
    if (!folder_) {
        folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/torvek-preview-XXXXXX"));
    }
    if (!folder_->isValid()) {
        const QString reason = folder_->errorString();
        // Dropping the unusable folder lets the next request try to make a new one.
        folder_.reset();
        return failSoon(
            std::move(request),
            QStringLiteral("Could not make a temporary folder for the preview: %1").arg(reason));
    }
    const QDir folder(folder_->path());
    // The folder is reused between renders. A picture left from the last one would otherwise be
    // loaded as the result of a run that wrote none.
    QFile::remove(folder.filePath(QLatin1String(kPictureName)));
    QFile scene(folder.filePath(QLatin1String(kSceneName)));
    const auto size = static_cast<qint64>(request.scene.size());
    // QFile buffers, so a full disk may show only at flush(); without it povray could be started
    // on a cut scene.
    if (!scene.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        scene.write(request.scene.data(), size) != size || !scene.flush()) {
        return failSoon(std::move(request),
                        QStringLiteral("Could not write the preview's scene %1: %2")
                            .arg(scene.fileName(), scene.errorString()));
    }
    scene.close();

    auto* process = new QProcess(this);
    process->setProgram(povray_);
    process->setArguments(povrayArguments(includeFolder_, QLatin1String(kSceneName),
                                          QLatin1String(kPictureName), request.width,
                                          request.height));
    process->setWorkingDirectory(folder_->path());
    // Standard error alone stays connected, and result() reads it after the run for povray's
    // messages.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [this, process] { finished(process); });
    // A process that fails to start emits no finished signal, so this case is passed on by hand.
    // Other errors, such as a crash, are followed by finished and must not be handled here.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finished(process);
    });
    // This state has to stand before start(), because finished() ignores a process that is not
    // process_ and judges the outcome by these flags.
    process_ = process;
    ending_ = false;
    overtime_ = false;
    running_ = std::move(request);
    process->start();
    limit_.start();
}

void PovrayPreviewRenderer::finished(QProcess* process) {
    if (process != process_) return;
    limit_.stop();
    process_ = nullptr;
    // This runs inside a signal of the process, so it must not be deleted at once; result() below
    // still reads from it as well.
    process->deleteLater();
    const bool wanted = !ending_ && running_.has_value();
    std::optional<Request> done = std::move(running_);
    // A moved-from optional still counts as holding a value, so it is emptied explicitly.
    running_.reset();
    PreviewPicture picture;
    if (wanted) picture = result(*process, *done);
    // At most one of these two steps acts: start() marks the running process as ending whenever it
    // leaves a request in next_, and then wanted is false.
    if (next_) launchNext();
    if (wanted) done->done(picture);
}

PreviewPicture PovrayPreviewRenderer::result(QProcess& process, const Request& request) const {
    const std::string output = process.readAllStandardError().toStdString();
    // Comes first because a process killed by the timer also looks like a crash and would be
    // reported as one. The limit is shown in seconds: 30000 gives 30, 1500 gives 1.5.
    if (overtime_) {
        return {{},
                QStringLiteral("POV-Ray took more than %1 seconds and was stopped.")
                    .arg(limit_.interval() / 1000.0)
                    .toStdString()};
    }
    if (process.error() == QProcess::FailedToStart) {
        return {{},
                QStringLiteral("Could not start %1: %2")
                    .arg(povray_, process.errorString())
                    .toStdString()};
    }
    QImage image;
    const QString file = QDir(folder_->path()).filePath(QLatin1String(kPictureName));
    const bool ran = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // A clean exit is not enough; the picture must also load as a PNG.
    if (!ran || !image.load(file, "PNG")) return {{}, failureText(output, request.scene, process)};
    const QImage middle =
        image.copy(firstColumn(request.width, request.height), 0, request.width, request.height);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!middle.save(&buffer, "PNG", 100)) return {{}, "Could not read POV-Ray's picture."};
    return {bytes.toStdString(), {}};
}

}  // namespace torvek
