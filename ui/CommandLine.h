#pragma once

#include <QStringList>
#include <optional>
#include <vector>

namespace torvek {

// The program's command line, read before any window or display is opened:
//
//   torvek [options] [FILE]
//
// "--help" and "--version" print and end the program, anything else it does
// not know (an option, a second file) ends it with a message, and so does a
// missing display. FILE is opened once the window shows. Qt's own options
// ("-platform", "-style", ...) pass through to QApplication.
class CommandLine {
public:
    // The arguments as main() got them, the program's name first.
    CommandLine(int argc, char* argv[]);
    explicit CommandLine(QStringList arguments);

    // Prints what the command line asks for (help and version on standard
    // output, errors on standard error) and gives the exit status, or nothing
    // when the window is to start.
    std::optional<int> earlyExit() const;
    // Whether earlyExit() would end the program; prints nothing.
    bool endsEarly() const { return ending(false).has_value(); }

    // The scene file to open at the start, as an absolute path (a relative
    // one is taken from the current folder); empty when none is named.
    // Meant for a command line that earlyExit() let through.
    QString sceneFile() const;
    // The same in the file system's own bytes, as the command line gave
    // them: a name that is no UTF-8 keeps them (sceneFile() has U+FFFD
    // there). Empty when no file is named.
    QByteArray sceneFileName() const;

    // The arguments for QApplication: those before "--", the program's
    // name first, then a null pointer.
    static std::vector<char*> qtArguments(int argc, char* argv[]);

    static constexpr int kUsageError = 2;
    static constexpr int kNoDisplay = 1;

private:
    // earlyExit(), printing only when `speaking`.
    std::optional<int> ending(bool speaking) const;

    QStringList arguments_;
    QList<QByteArray> raw_;  // as main() got them; none for a list of texts
};

}  // namespace torvek
