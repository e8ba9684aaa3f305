// Saves a file as the program does, in a process of its own, so that the
// save tests can run it as another user, with a shim preloaded, or kill it
// half-way. Usage: torvek_save_helper TARGET SOURCE. Prints "ready" once the
// source is read, then the save's message; exits 0 when the save worked.

#include <cstdio>

#include <QFile>

#include "host/SceneFile.h"

int main(int argc, char* argv[]) {
    if (argc != 3) return 2;
    QFile source(QFile::decodeName(argv[2]));
    if (!source.open(QIODevice::ReadOnly)) return 2;
    const QByteArray text = source.readAll();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const QString error = torvek::writeSceneFile(QFile::decodeName(argv[1]), {}, text);
    std::fputs(error.toUtf8().constData(), stdout);
    return error.isEmpty() ? 0 : 1;
}
