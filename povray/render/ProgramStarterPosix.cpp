#include <string>
#include <utility>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "platform/SavedScene.h"
#include "povray/interface/ProgramStarter.h"
#include "povray/interface/RendererCommand.h"
#include "povray/render/PovrayEngine.h"
#include "povray/render/PovrayLaunch.h"
#include "povray/render/RenderJobs.h"
#include "povray/render/SceneToRender.h"
#include "povray/settings/PovrayIncludePaths.h"
#include "povray/settings/RenderSettings.h"

namespace torvek {
namespace {

// The texts the user reads, in Qt's translations.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(RenderStarter)
};

// A path in the file system's own bytes as messages show it.
QString shownPath(const std::string& path) {
    const QByteArray bytes = QByteArray::fromStdString(path);
    return QByteArrayView(bytes).isValidUtf8() ? QString::fromUtf8(bytes)
                                               : QFile::decodeName(bytes);
}

QString cannotRender(const QString& scene, const QString& reason) {
    return Text::tr("Could not render %1: %2").arg(scene, reason);
}

// Renders started without a host of their own: followed to their end (the
// picture put in place, nothing left behind), their failures reported to
// nobody.
RenderJobs& unreportedJobs() {
    static RenderJobs* jobs = new RenderJobs(QCoreApplication::instance());
    return *jobs;
}

}  // namespace

HostResult startRenderer(std::string_view commandLine, RenderJobs& jobs) {
    return startRenderer(commandLine, jobs, RenderSettings{});
}

// POV-Ray for Windows is not here; POV-Ray 3.7's povray renders the scene
// instead, beside it, in a window of its own when there is a display.
HostResult startRenderer(std::string_view commandLine, RenderJobs& jobs,
                         const RenderSettings& settings,
                         const std::shared_ptr<const SavedScene>& lastSave) {
    const auto scenePath = rendererScenePath(commandLine);
    if (!scenePath) {
        return HostResult::failure(
            Text::tr("Could not start \"%1\": on this system only the POV-Ray "
                     "renderer can be started.")
                .arg(QString::fromUtf8(commandLine.data(),
                                       static_cast<qsizetype>(commandLine.size()))));
    }
    const QString scene = shownPath(*scenePath);
    const QFileInfo info(scene);
    // The file just saved, or the file as it is now, read once.
    std::shared_ptr<const SavedScene> saved = lastSave;
    if (!saved || saved->path != *scenePath) {
        QString reason;
        saved = sceneAsItIsNow(*scenePath, reason);
        if (!saved) return HostResult::failure(cannotRender(scene, reason));
    }

    const PovrayEngine engine = povrayEngine();
    if (engine.program.isEmpty()) return HostResult::failure(cannotRender(scene, engine.whyMissing));
    const QString& povray = engine.program;
    QString refused;
    const QString includes = povrayIncludeFolder(&refused);
    if (includes.isEmpty()) {
        QString missing = Text::tr("Torvek's POV-Ray include folder is missing.");
        if (!refused.isEmpty()) missing += QLatin1Char(' ') + refused;
        return HostResult::failure(cannotRender(scene, missing));
    }
    PovrayLaunch launch = povrayLaunch(info.absoluteFilePath(), includes, povrayDisplayReachable());
    if (!launch.error.isEmpty()) return HostResult::failure(cannotRender(scene, launch.error));
    // After Torvek's own folder, so that its files come first; a povray.ini
    // beside the scene then still finds the standard ones.
    for (const QString& folder : povrayStandardIncludeFolders()) {
        if (folder != includes) launch.arguments << QStringLiteral("+L\"%1\"").arg(folder);
    }
    launch.arguments << renderOptions(settings);
    RenderStart about = renderStartOf(settings);
    return jobs.start(povray, launch, *scenePath, *saved, std::move(about));
}

HostResult startOutsideProgram(std::string_view commandLine) {
    return startRenderer(commandLine, unreportedJobs());
}

// The settings to ask at each start, and the renders to follow.
struct RenderStarter::State {
    explicit State(SettingsSource source) : settings(std::move(source)) {}
    SettingsSource settings;
    RenderJobs jobs;
};

RenderStarter::RenderStarter(SettingsSource settings)
    : state_(std::make_unique<State>(std::move(settings))) {}

RenderStarter::~RenderStarter() = default;

HostResult RenderStarter::start(std::string_view commandLine,
                                const std::shared_ptr<const SavedScene>& lastSave) {
    return startRenderer(commandLine, state_->jobs,
                         state_->settings ? state_->settings() : RenderSettings{}, lastSave);
}

void RenderStarter::setFailureHandler(std::function<void(const RenderFailure&)> handler) {
    state_->jobs.setFailureHandler(std::move(handler));
}

void RenderStarter::setWatcher(RenderWatcher* watcher) { state_->jobs.setWatcher(watcher); }

}  // namespace torvek
