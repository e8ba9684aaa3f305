#pragma once

#include <QStringList>

namespace torvek {

// The program's arguments as the system gave them, its name first, whatever
// letters they hold. On POSIX systems main()'s argv, in the locale's
// encoding; on Windows argv holds only what the ANSI code page can spell, so
// the arguments are read from the program's UTF-16 command line instead.
QStringList programArguments(int argc, char* argv[]);

}  // namespace torvek
