#pragma once

#include <QStringList>
#include <optional>

namespace torvek {

// The program's command line, read before any window or display is opened:
// "--help" and "--version" print and end the program, anything else it does
// not know ends it with a message, and so does a missing display. Qt's own
// options ("-platform", "-style", ...) pass through to QApplication.
class CommandLine {
public:
    // The arguments as main() got them, the program's name first.
    CommandLine(int argc, char* argv[]);
    explicit CommandLine(QStringList arguments);

    // Prints what the command line asks for (help and version on standard
    // output, errors on standard error) and gives the exit status, or nothing
    // when the window is to start.
    std::optional<int> earlyExit() const;

    static constexpr int kUsageError = 2;
    static constexpr int kNoDisplay = 1;

private:
    QStringList arguments_;
};

}  // namespace torvek
