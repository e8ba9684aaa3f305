// Saves a file as the program does, in a process of its own, so that the
// save tests can run it as another user, with a shim preloaded, or kill it
// half-way. Usage: torvek_save_helper TARGET SOURCE. As the editor does, it
// first opens TARGET when it can, and saves knowing which file that was.
// Prints "ready" once the source is read, then the save's message; exits 0
// when the save worked.

#include <cstdio>

#include <QFile>

#include "host/SceneFile.h"

int main(int argc, char* argv[]) {
    if (argc != 3) return 2;
    QFile source(QFile::decodeName(argv[2]));
    if (!source.open(QIODevice::ReadOnly)) return 2;
    const QByteArray text = source.readAll();
    const QString target = QFile::decodeName(argv[1]);
    torvek::FileIdentity opened = torvek::readSceneFile(target).identity;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const QString error =
        torvek::writeSceneFile(target, {}, text, torvek::kSceneFileSizeLimit, &opened);
    std::fputs(error.toUtf8().constData(), stdout);
    return error.isEmpty() ? 0 : 1;
}
