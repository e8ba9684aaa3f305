#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>  // before the other Windows headers

#include <shellapi.h>

#include <QFile>

#include "ui/CommandLinePlatform.h"

namespace torvek {

// Split as the C runtime splits it for argv, but in UTF-16.
QStringList programArguments(int, char*[]) {
    QStringList arguments;
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    // On failure the list is empty, without even the program's name.
    if (!split) return arguments;
    for (int i = 0; i < count; ++i) arguments << QString::fromWCharArray(split[i]);
    // The array and its strings are one block, released by this single call.
    LocalFree(split);
    return arguments;
}

QList<QByteArray> programArgumentBytes(int argc, char* argv[]) {
    QList<QByteArray> bytes;
    for (const QString& argument : programArguments(argc, argv))
        bytes << QFile::encodeName(argument);
    return bytes;
}

bool displayKnown(bool) { return true; }

}  // namespace torvek
