#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace torvek {

// What the command line needs of the platform (CommandLinePosix.cpp,
// CommandLineWin.cpp).

// The program's arguments as the system gave them, its name first, whatever
// letters they hold. On POSIX systems main()'s argv, in the locale's
// encoding; on Windows argv holds only what the ANSI code page can spell, so
// the arguments are read from the program's UTF-16 command line instead.
QStringList programArguments(int argc, char* argv[]);
// The same as the file system's bytes: on POSIX systems argv as it is, a
// name that is no text included; on Windows, whose names are UTF-16, each
// argument in QFile::encodeName's form.
QList<QByteArray> programArgumentBytes(int argc, char* argv[]);

// Whether the window has a display to go to. X11 and Wayland need a server
// to talk to, named in the environment or on the command line
// (displayOption: -platform or -display given); without one QApplication
// would abort. Windows always has its desktop.
bool displayKnown(bool displayOption);

}  // namespace torvek
