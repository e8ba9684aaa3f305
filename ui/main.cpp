#include <QApplication>
#include <QIcon>
#include <QPushButton>
#include <memory>
#include <optional>

#include "CommandLine.h"
#include "DisplayFailure.h"
#include "ProgramWindow.h"
#include "torvek.h"

// The window is the program: it builds its controls, loads and shows itself;
// from then on everything happens in its handlers.
int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("torvek"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TORVEK_VERSION));
    // Help, version and errors need no display and open no window.
    if (const auto status = torvek::CommandLine(argc, argv).earlyExit()) return *status;
    // The menu bar belongs in the window, never in a desktop's global menu:
    // that also spares the start-up a round trip to the session bus.
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    std::optional<torvek::DisplayFailureGuard> displayGuard(std::in_place,
                                                            QStringLiteral("torvek"));
    QApplication app(argc, argv);
    displayGuard.reset();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.torvek.Torvek"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/torvek.png")));
    // The settings (the live preview's on or off) go to Torvek/torvek.conf.
    QCoreApplication::setOrganizationName(QStringLiteral("Torvek"));
    const std::unique_ptr<torvek::torvek> window = torvek::makeProgramWindow();
    window->show();
    return QApplication::exec();
}
