#pragma once

#include <QString>
#include <QtGlobal>

namespace torvek {

// While it lives, a display that cannot be opened ends the program with one
// line on standard error and CommandLine::kNoDisplay ("torvek: cannot open the
// display: could not connect to display :1"), where Qt would print its
// platform plugin's messages and abort. Made around QApplication's
// construction; what Qt's platform code says on the way is held back and
// passed on once the display is open.
class DisplayFailureGuard {
public:
    explicit DisplayFailureGuard(QString program);
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard&) = delete;
    DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
};

}  // namespace torvek
