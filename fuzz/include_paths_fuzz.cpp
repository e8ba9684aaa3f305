// povray.ini read for its library paths: absolute, clean folders only, the
// same whatever ends the lines, a line put before the file read first, and
// of the standard folders only ones that exist, each once.
#include <cstddef>
#include <cstdint>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "fuzz/FuzzInput.h"
#include "povray/settings/PovrayIncludePaths.h"

using torvek::fuzz::check;

namespace {

// Set once by LLVMFuzzerInitialize before the first input runs, and shared by every input after
// it. It points at a static there, so nothing here deletes it.
QTemporaryDir* folder = nullptr;

// Each call overwrites the same povray.ini, and the file stays on disk afterwards, holding the
// bytes of the latest call.
QStringList pathsOf(const QByteArray& bytes) {
    const QString ini = folder->filePath(QStringLiteral("povray.ini"));
    QFile file(ini);
    check(
        file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
        "the fuzz input is written");
    // QFile buffers what is written; closing flushes it before the reader opens the file by its
    // name.
    file.close();
    return torvek::iniLibraryPaths(ini);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList paths = pathsOf(bytes);
    for (const QString& path : paths) {
        check(QDir::isAbsolutePath(path), "a library path is absolute");
        check(QDir::cleanPath(path) == path, "a library path is clean");
    }
    // The last line may have no line end: "a\nb" holds one LF but two lines, hence the + 1.
    check(paths.size() <= bytes.count('\n') + 1, "at most a folder a line");

    // Input that already has a CR is left out, since its CR LF would turn into CR CR LF, which is
    // a different text.
    if (!bytes.contains('\r')) {
        QByteArray windows = bytes;
        windows.replace("\n", "\r\n");
        check(pathsOf(windows) == paths, "CR LF reads as LF");
    }
    const QString planted = folder->path();
    // This must stay the last pathsOf call: the check of the standard folders below reads the file
    // it leaves, with the planted folder on its first line.
    check(pathsOf("Library_Path=\"" + QFile::encodeName(planted) + "\"\n" + bytes) ==
              QStringList{planted} + paths,
          "a line before the file is read first");

    // The standard folders from this file: existing folders, each once.
    const QStringList standard =
        torvek::povrayStandardIncludeFolders({folder->filePath(QStringLiteral("none.ini")),
                                              folder->filePath(QStringLiteral("povray.ini"))},
                                             QStringLiteral("/fallback/folder"));
    // No run writes none.ini, so the folders named by a file can come only from povray.ini.
    for (const QString& f : standard) {
        check(QFileInfo(f).isDir(), "a standard folder exists");
        check(standard.count(f) == 1, "a standard folder comes once");
        check(f == planted || paths.contains(f) || f == "/fallback/folder",
              "a standard folder is one the file names");
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    // Each input writes the file two or three times, so a folder in memory is preferred where
    // there is one.
    static QTemporaryDir instance(QDir("/dev/shm").exists()
                                      ? QStringLiteral("/dev/shm/torvek-fuzz-XXXXXX")
                                      : QDir::tempPath() + "/torvek-fuzz-XXXXXX");
    check(instance.isValid(), "a folder of its own");
    folder = &instance;
    return 0;
}
