// The yardstick: an empty Qt Widgets window of the same outer size, built
// and ended the same way as the real program's start-up run.
#include <QApplication>
#include <QWidget>

#include "bench/startup_first_frame.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QuitOnFirstFrame quit;
    app.installEventFilter(&quit);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty"));
    window.setFixedSize(425, 444);
    window.show();
    return QApplication::exec();
}
