#include <QApplication>
#include <QIcon>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "CommandLine.h"
#include "DisplayFailure.h"
#include "ProgramWindow.h"
#include "SessionEnd.h"
#include "Translations.h"
#include "torvek.h"

// The window is the program: it builds its controls, loads and shows itself,
// opens the file the command line names; from then on everything happens in
// its handlers.
int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("torvek"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TORVEK_VERSION));
    // Help, version and errors need no display and open no window; they
    // speak the user's language, as the window does.
    const torvek::CommandLine commandLine(argc, argv);
    if (commandLine.endsEarly()) {
        QCoreApplication textOnly(argc, argv);
        torvek::Translations translations;
        translations.install();
        return commandLine.earlyExit().value_or(0);
    }
    const QByteArray sceneFile = commandLine.sceneFileName();
    // The menu bar belongs in the window, never in a desktop's global menu:
    // that also spares the start-up a round trip to the session bus.
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    std::optional<torvek::DisplayFailureGuard> displayGuard(std::in_place,
                                                            QStringLiteral("torvek"));
    // Qt reads its own options (-reverse, -style=...) wherever they stand;
    // what follows "--" is a file name, and Qt never sees it.
    std::vector<char*> qtArguments = torvek::CommandLine::qtArguments(argc, argv);
    int qtCount = static_cast<int>(qtArguments.size()) - 1;
    QApplication app(qtCount, qtArguments.data());
    displayGuard.reset();
    torvek::Translations translations;
    translations.install();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.torvek.Torvek"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/torvek.png")));
    // The settings (the live preview's on or off) go to Torvek/torvek.conf.
    QCoreApplication::setOrganizationName(QStringLiteral("Torvek"));
    std::unique_ptr<torvek::torvek> window = torvek::makeProgramWindow();
    // A logout or a kill ends the program as File > Exit does, without its
    // question; a display that goes away ends the live preview before Qt
    // ends the program.
    const std::unique_ptr<QObject> sessionEnd = torvek::followSessionEnd(
        [&window] { window->endLivePreview(); }, [&window] { window->endForSession(); });
    window->show();
    // Once the window is up, so that a file that cannot be opened is
    // refused in a box over it.
    if (!sceneFile.isEmpty()) {
        QTimer::singleShot(0, window.get(),
                           [&window, &sceneFile] { window->openSceneFile(sceneFile); });
    }
    const int status = QApplication::exec();
    // The window and its live preview go while a signal still ends nothing
    // midway.
    window.reset();
    return status;
}
