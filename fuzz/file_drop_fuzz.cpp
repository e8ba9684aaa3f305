// A dropped file's addresses: any uri-list gives one local file that is no
// folder, or nothing; and a file name of any bytes, put in a file address
// as a file manager does, comes back as exactly those bytes.
#include <cstddef>
#include <cstdint>

#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "fuzz/FuzzInput.h"
#include "ui/FileDrop.h"

using torvek::FileDrop;
using torvek::fuzz::check;

namespace {
// The folder the dropped names are in, as the file system's bytes.
const QByteArray* folder = nullptr;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    torvek::fuzz::Input input(data, size);
    const char* const hosts[] = {"", "localhost", "LocalHost", "otherhost"};
    const std::size_t host = input.take(std::size(hosts));
    const QByteArray bytes(input.rest().data(), static_cast<qsizetype>(input.rest().size()));

    // The bytes as the drag's address list.
    QMimeData raw;
    raw.setData(QStringLiteral("text/uri-list"), bytes);
    const QByteArray taken = FileDrop::droppedFile(&raw);
    if (!taken.isEmpty()) {
        check(!taken.contains('\0'), "a file name holds no NUL");
        check(taken.startsWith('/'), "a dropped file's path is absolute");
        check(raw.urls().size() == 1, "one address gives one file");
        check(!QFileInfo(QFile::decodeName(taken)).isDir(), "a folder is not taken");
    }

    // The bytes as a file's name in a folder, the way a file manager writes
    // it: every byte that is no plain letter percent-encoded.
    QByteArray name = bytes;
    name.replace('/', '_');
    const QByteArray address =
        "file://" + QByteArray(hosts[host]) + *folder + '/' + name.toPercentEncoding() + "\r\n";
    QMimeData drag;
    drag.setData(QStringLiteral("text/uri-list"), address);
    const QByteArray file = FileDrop::droppedFile(&drag);
    const bool plain = !name.isEmpty() && name != "." && name != ".." && !name.contains('\0');
    if (host == 3 || !plain) {
        check(file.isEmpty(), "another machine's file, or a folder, is not taken");
    } else {
        check(file == *folder + '/' + name, "a dropped file's name comes back byte for byte");
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(*argc, *argv);
    static QTemporaryDir drops;
    static const QByteArray name = QFile::encodeName(drops.path());
    check(drops.isValid() && name.startsWith('/'), "a folder of its own");
    folder = &name;
    return 0;
}
