#include "PovrayLaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace torvek {
namespace {

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// "axe.pov" gives "axe.png", "axe" gives "axe.png", ".pov" gives ".pov.png".
QString pictureName(const QFileInfo& scene) {
    const QString base = scene.completeBaseName();
    return (base.isEmpty() ? scene.fileName() : base) + QStringLiteral(".png");
}

}  // namespace

bool povrayCanQuote(const QString& text) {
    for (QChar c : text) {
        // POV-Ray also declares the scene's name as a string of its scene
        // language, where a backslash starts an escape.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || c == QLatin1Char('"') ||
            c == QLatin1Char('\\')) {
            return false;
        }
    }
    return true;
}

PovrayLaunch povrayLaunch(const QString& scenePath, const QString& includeFolder, bool display) {
    PovrayLaunch launch;
    if (!povrayCanQuote(includeFolder)) {
        launch.error = QStringLiteral(
                           "POV-Ray cannot read the name of the include folder %1; it "
                           "takes only plain ASCII there, without double quotes or "
                           "backslashes.")
                           .arg(includeFolder);
        return launch;
    }
    const QFileInfo scene(scenePath);
    const QString picture = pictureName(scene);
    launch.workingDirectory = scene.absolutePath();
    launch.outputPicture = QDir(launch.workingDirectory).filePath(picture);
    launch.arguments = QStringList{
        display ? QStringLiteral("+D") : QStringLiteral("-D"),
        display ? QStringLiteral("+P") : QStringLiteral("-P"),
        QStringLiteral("+FN"),
        QStringLiteral("+L") + quoted(includeFolder),
    };
    // Names relative to the working folder, after "./", so that a leading
    // blank, dash or plus sign stays part of the name.
    if (povrayCanQuote(scene.fileName()) && povrayCanQuote(picture)) {
        launch.arguments << QStringLiteral("+I") + quoted(QStringLiteral("./") + scene.fileName())
                         << QStringLiteral("+O") + quoted(QStringLiteral("./") + picture);
    } else {
        launch.standardInput = scene.absoluteFilePath();
        launch.standardOutput = launch.outputPicture;
        launch.arguments << QStringLiteral("+I/dev/stdin") << QStringLiteral("+O-");
    }
    return launch;
}

QString povrayIncludeFolder() {
    if (QCoreApplication::instance()) {
        const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                  QStringLiteral("/" TORVEK_POVRAY_INSTALL_RELDIR));
        if (QFileInfo(installed).isDir()) return installed;
    }
    const QString source = QStringLiteral(TORVEK_POVRAY_SOURCE_DIR);
    if (QFileInfo(source).isDir()) return source;
    return {};
}

}  // namespace torvek
