// Start-up of the real program: the window with the Qt host, as main.cpp
// builds it, ended at its first frame.
#include <QApplication>
#include <QIcon>
#include <QPushButton>
#include <memory>

#include "bench/startup_first_frame.h"
#include "ui/ProgramWindow.h"
#include "ui/torvek.h"

int main(int argc, char* argv[]) {
    // The menu bar belongs in the window, never in a desktop's global menu:
    // that also spares the start-up a round trip to the session bus.
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    QuitOnFirstFrame quit;
    app.installEventFilter(&quit);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/torvek.png")));
    QCoreApplication::setOrganizationName(QStringLiteral("Torvek"));
    QCoreApplication::setApplicationName(QStringLiteral("torvek"));
    const std::unique_ptr<torvek::torvek> program = torvek::makeProgramWindow();
    torvek::torvek& window = *program;
    window.show();
    return QApplication::exec();
}
