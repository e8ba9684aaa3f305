#include "PovrayLaunch.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include "ProgramFile.h"
#include "UniqueFd.h"

namespace torvek {
namespace {

// The texts the user reads, in Qt's translations.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(PovrayLaunch)
};

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Whether a Unix socket at `path` takes connections; `abstract` for the
// Linux abstract name space, where X servers also listen.
bool socketTakesConnections(const QByteArray& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path + offset, path.constData(), static_cast<std::size_t>(path.size()));
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd && ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address),
                           abstract ? length : sizeof(address)) == 0;
}

}  // namespace

QString povrayPictureName(const QString& sceneFileName) {
    const QFileInfo scene(sceneFileName);
    const QString base = scene.completeBaseName();
    const QString picture = (base.isEmpty() ? scene.fileName() : base) + QStringLiteral(".png");
    if (picture == scene.fileName()) return picture + QStringLiteral(".png");
    return picture;
}

bool povrayDisplayReachable() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return true;
    // ":0", ":0.0", "unix:0": a local server; others (over TCP) are not tried.
    static const QRegularExpression local(QStringLiteral("^(unix)?:([0-9]+)(\\.[0-9]+)?$"));
    const auto match = local.match(qEnvironmentVariable("DISPLAY"));
    if (!match.hasMatch()) return false;
    const QByteArray socket = "/tmp/.X11-unix/X" + match.captured(2).toLatin1();
    return socketTakesConnections(socket, false) || socketTakesConnections(socket, true);
}

PovrayLaunch povrayLaunch(const QString& scenePath, const QString& includeFolder, bool display) {
    PovrayLaunch launch;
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

QString povrayIncludeFolder() {
    return programFile(QStringLiteral(TORVEK_POVRAY_INSTALL_RELDIR),
                       QStringLiteral(TORVEK_POVRAY_INSTALLED_DIR),
                       QStringLiteral(TORVEK_POVRAY_SOURCE_DIR),
                       [](const QFileInfo& folder) { return folder.isDir(); });
}

}  // namespace torvek
