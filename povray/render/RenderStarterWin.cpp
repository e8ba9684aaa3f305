// The renders Torvek starts on Windows: POV-Ray for Windows where it is
// installed, started exactly as its fixed command line says; else POV-Ray's
// own console engine, installed with Torvek, followed to its end as on
// Linux (RenderJobs).
#include <string>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include "platform/SavedScene.h"
#include "povray/interface/ProgramStarter.h"
#include "povray/interface/RendererCommand.h"
#include "povray/render/PovrayLaunch.h"
#include "povray/render/PovrayWindowsInclude.h"
#include "povray/render/ProgramFile.h"
#include "povray/render/RenderJobs.h"
#include "povray/settings/RenderSettings.h"

namespace torvek {
namespace {

// The texts the user reads, in Qt's translations.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(RenderStarter)
};

QString cannotRender(const QString& scene, const QString& reason) {
    return Text::tr("Could not render %1: %2").arg(scene, reason);
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

bool povrayForWindowsInstalled() {
    return QFileInfo(QString::fromUtf8(kRendererProgram.data(),
                                       static_cast<qsizetype>(kRendererProgram.size())))
        .isFile();
}

// Torvek's include file in POV-Ray for Windows' include folder
// (PovrayWindowsInclude.h): empty when it is there, else what the user can
// do.
QString placeIncludeForPovrayWindows() {
    const QString folder = povrayIncludeFolder();
    const QString source = QDir(folder).filePath(QStringLiteral("jewels.inc"));
    if (folder.isEmpty() || !QFileInfo(source).isFile())
        return Text::tr("Torvek's include file jewels.inc is missing from its installation.");
    const IncludePlacement placement =
        placePovrayWindowsInclude(native(source).toStdWString(), povrayWindowsDocuments());
    if (placement.result != IncludePlacement::Failed) return {};
    return Text::tr("POV-Ray for Windows was started, but Torvek could not put its include file "
                    "jewels.inc into POV-Ray for Windows' include folder %1: %2\nCopy %3 there, "
                    "or beside the scene, so that the scenes Torvek writes render.")
        .arg(native(QString::fromStdWString(placement.folder)),
             qt_error_string(static_cast<int>(placement.error)), native(source));
}

// POV-Ray's console engine and its stock include folder, installed beside
// Torvek.
QString engineFile(const char* relativePath, bool folder) {
    return programFile(QString::fromLatin1(relativePath), QString(), QString(),
                       folder ? +[](const QFileInfo& f) { return f.isDir(); }
                              : +[](const QFileInfo& f) { return f.isFile(); });
}

HostResult startEngine(std::string_view commandLine, RenderJobs& jobs,
                       const RenderSettings& settings) {
    const auto scenePath = rendererScenePath(commandLine);
    if (!scenePath) return startOutsideProgram(commandLine);
    const QString scene = QString::fromStdString(*scenePath);
    const QFileInfo info(scene);
    if (!info.isFile())
        return HostResult::failure(cannotRender(scene, Text::tr("there is no such file.")));
    const QString engine = engineFile("engine/povray.exe", false);
    if (engine.isEmpty()) {
        return HostResult::failure(cannotRender(
            scene, Text::tr("neither POV-Ray for Windows (%1) nor Torvek's own POV-Ray engine "
                            "(engine\\povray.exe beside Torvek.exe) is installed.")
                       .arg(QString::fromUtf8(kRendererProgram.data(),
                                              static_cast<qsizetype>(kRendererProgram.size())))));
    }
    const QString includes = povrayIncludeFolder();
    if (includes.isEmpty()) {
        return HostResult::failure(
            cannotRender(scene, Text::tr("Torvek's POV-Ray include folder is missing.")));
    }
    PovrayLaunch launch = povrayLaunch(info.absoluteFilePath(), includes, false);
    if (!launch.error.isEmpty()) return HostResult::failure(cannotRender(scene, launch.error));
    // POV-Ray's stock include files come after Torvek's own.
    const QString stock = engineFile("engine/include", true);
    if (!stock.isEmpty() && povrayCanQuote(stock))
        launch.arguments << QStringLiteral("+L\"%1\"").arg(stock);
    // The engine reads no povray.ini of its own accord; one beside the scene
    // is read as POV-Ray reads it on Linux and POV-Ray for Windows reads it,
    // before the render settings, which rule over it.
    if (QFileInfo(QDir(launch.workingDirectory).filePath(QStringLiteral("povray.ini"))).isFile())
        launch.arguments << QStringLiteral("povray.ini");
    // As many render threads as POV-Ray takes on Linux: one a processor.
    launch.arguments << QStringLiteral("+WT%1").arg(qMax(1, QThread::idealThreadCount()));
    launch.arguments << renderOptions(settings);
    RenderStart about = renderStartOf(settings);
    // The engine's keeper reads the scene from its folder by name: the
    // saved bytes held for a render on Linux have no use here.
    static const SavedScene byName{};
    return jobs.start(engine, launch, *scenePath, byName, std::move(about));
}

}  // namespace

// The settings to ask at each start, the renders to follow, and who hears
// of a failure.
struct RenderStarter::State {
    explicit State(SettingsSource source) : settings(std::move(source)) {}
    SettingsSource settings;
    RenderJobs jobs;
    RenderWatcher* watcher = nullptr;  // also of POV-Ray for Windows' renders
};

// Where POV-Ray for Windows is installed, its include folder gets Torvek's
// file at once, so that a scene saved now and rendered from POV-Ray for
// Windows itself finds it too; a failure is told at the next render.
RenderStarter::RenderStarter(SettingsSource settings)
    : state_(std::make_unique<State>(std::move(settings))) {
    if (povrayForWindowsInstalled()) (void)placeIncludeForPovrayWindows();
}

RenderStarter::~RenderStarter() = default;

HostResult RenderStarter::start(std::string_view commandLine,
                                const std::shared_ptr<const SavedScene>&) {
    if (!povrayForWindowsInstalled() && rendererScenePath(commandLine)) {
        return startEngine(commandLine, state_->jobs,
                           state_->settings ? state_->settings() : RenderSettings{});
    }
    // POV-Ray for Windows keeps its own settings and shows its own errors;
    // it finds Torvek's include file in its own include folder.
    const QString missing = rendererScenePath(commandLine) && povrayForWindowsInstalled()
                                ? placeIncludeForPovrayWindows()
                                : QString();
    const HostResult started = startOutsideProgram(commandLine);
    // Its watcher hears of the start alone: POV-Ray for Windows shows the
    // render in its own window and tells Torvek nothing back.
    const auto scene = rendererScenePath(commandLine);
    if (started.ok() && scene && state_->watcher) {
        RenderStart about;
        about.id = state_->jobs.nextId();
        about.scenePath = *scene;
        about.followed = false;
        state_->watcher->renderStarted(about);
    }
    if (started.ok() && !missing.isEmpty()) return HostResult::failure(missing.toStdString());
    return started;
}

void RenderStarter::setFailureHandler(std::function<void(const RenderFailure&)> handler) {
    state_->jobs.setFailureHandler(std::move(handler));
}

void RenderStarter::setWatcher(RenderWatcher* watcher) {
    state_->watcher = watcher;
    state_->jobs.setWatcher(watcher);
}

}  // namespace torvek
