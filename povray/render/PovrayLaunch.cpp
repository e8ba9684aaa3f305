/*
 * Works out how povray is to be started for a scene: its arguments, working folder, picture and,
 * where needed, the file for its standard input. povrayLaunch fills the PovrayLaunch;
 * povrayLaunchApart and povrayReadsStandardInput may then alter it, relying on the scene path it
 * stored. Nothing is started here.
 */
#include "povray/render/PovrayLaunch.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "povray/render/ProgramFile.h"

namespace torvek {
namespace {

// The texts the user reads, in Qt's translations.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(PovrayLaunch)
};

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

}  // namespace

// scene.pov gives scene.png and a.b.pov gives a.b.png. A name like .pov has no base, so the whole
// name is kept: .pov.png. A scene itself called x.png gives x.png.png, as the picture would
// otherwise take the scene's own name.
QString povrayPictureName(const QString& sceneFileName) {
    const QFileInfo scene(sceneFileName);
    const QString base = scene.completeBaseName();
    const QString picture = (base.isEmpty() ? scene.fileName() : base) + QStringLiteral(".png");
    if (picture == scene.fileName()) return picture + QStringLiteral(".png");
    return picture;
}

PovrayLaunch povrayLaunch(const QString& scenePath, const QString& includeFolder, bool display) {
    PovrayLaunch launch;
    // The include folder can only be passed by name, so there is no way round as there is for the
    // scene below. The launch returned has nothing but its error filled in.
    if (!povrayCanQuote(includeFolder)) {
        launch.error = Text::tr(
                           "POV-Ray cannot read the name of the include folder %1; it "
                           "takes only plain ASCII there, without double quotes or "
                           "backslashes.")
                           .arg(includeFolder);
        return launch;
    }
    const QFileInfo scene(scenePath);
    launch.workingDirectory = scene.absolutePath();
    launch.scene = scene.absoluteFilePath();
    launch.outputPicture =
        QDir(launch.workingDirectory).filePath(povrayPictureName(scene.fileName()));
    launch.arguments = QStringList{
        display ? QStringLiteral("+D") : QStringLiteral("-D"),
        display ? QStringLiteral("+P") : QStringLiteral("-P"),
        QStringLiteral("+FN"),
        QStringLiteral("+L") + quoted(includeFolder),
    };
    // Names relative to the working folder, after "./", so that a leading
    // blank, dash or plus sign stays part of the name.
    if (povrayCanQuote(scene.fileName()) && scene.fileName().size() <= kPovrayNameLimit) {
        launch.sceneName = QStringLiteral("./") + scene.fileName();
        launch.arguments << QStringLiteral("+I") + quoted(launch.sceneName);
    } else {
        // A scene name that povray cannot take is kept off the command line altogether; the file
        // is fed through standard input instead.
        launch.standardInput = scene.absoluteFilePath();
        launch.sceneName = QStringLiteral("/dev/stdin");
        launch.arguments << QStringLiteral("+I/dev/stdin");
    }
    return launch;
}

void povrayReadsStandardInput(PovrayLaunch& launch) {
    const auto input =
        std::find_if(launch.arguments.begin(), launch.arguments.end(),
                     [](const QString& a) { return a.startsWith(QLatin1String("+I")); });
    if (input != launch.arguments.end()) {
        *input = QStringLiteral("+I/dev/stdin");
    } else {
        launch.arguments << QStringLiteral("+I/dev/stdin");
    }
    launch.standardInput = launch.scene;
    launch.sceneName = QStringLiteral("/dev/stdin");
}

void povrayLaunchApart(PovrayLaunch& launch) {
    launch.apart = true;
    povrayReadsStandardInput(launch);
}

QString povrayIncludeFolder(QString* refused) {
    ProgramFileRefusal refusal;
    const QString folder = programFile(
        QStringLiteral(TORVEK_POVRAY_INSTALL_RELDIR), QStringLiteral(TORVEK_POVRAY_INSTALLED_DIR),
        QStringLiteral(TORVEK_POVRAY_SOURCE_DIR),
        [](const QFileInfo& candidate) { return candidate.isDir(); }, &refusal);
    // refused is written only when no folder was found and a candidate was turned down; otherwise
    // it keeps what the caller had in it.
    if (refused && folder.isEmpty() && !refusal.file.isEmpty()) {
        *refused = Text::tr("The one at %1 is not used: others can change %2.")
                       .arg(refusal.file, refusal.open);
    }
    return folder;
}

}  // namespace torvek
