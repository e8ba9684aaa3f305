// A scene file of any bytes opened in the editor and saved again: the
// editor holds the bytes as they are (a UTF-8 byte-order mark taken off),
// the file saved equals the bytes opened, whatever their encoding and line
// ends, and an open alone is no typed change.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fuzz/FuzzInput.h"
#include "host/EditorDocument.h"

using torvek::fuzz::check;

namespace {

struct Editor {
    // On a memory file system where there is one: the saves sync.
    QTemporaryDir folder{QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/torvek-fuzz-XXXXXX")
                                                   : QDir::tempPath() + "/torvek-fuzz-XXXXXX"};
    QsciScintilla editor;
    torvek::EditorDocument document{&editor};
};

Editor* editor = nullptr;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    check(file.open(QIODevice::ReadOnly), "the saved file opens");
    return file.readAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString opened = editor->folder.filePath(QStringLiteral("opened.pov"));
    const QString saved = editor->folder.filePath(QStringLiteral("saved.pov"));
    {
        QFile file(opened);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  file.write(bytes) == bytes.size(),
              "the fuzz input is written");
    }
    const torvek::HostResult loaded =
        editor->document.load(QFile::encodeName(opened).toStdString());
    check(loaded.ok(), "a file of any bytes opens");
    check(!editor->document.hasTypedChanges(), "an open is no typed change");

    // The editor's own bytes: the file's, less a UTF-8 byte-order mark.
    const QByteArray bom("\xEF\xBB\xBF");
    const bool hasBom = bytes.startsWith(bom) && QByteArrayView(bytes).sliced(3).isValidUtf8();
    const auto length =
        static_cast<qsizetype>(editor->editor.SendScintilla(QsciScintilla::SCI_GETLENGTH));
    const auto* text = static_cast<const char*>(
        editor->editor.SendScintillaPtrResult(QsciScintilla::SCI_GETCHARACTERPOINTER));
    check(QByteArrayView(text, length) == QByteArrayView(bytes).sliced(hasBom ? 3 : 0),
          "the editor holds the file's bytes");

    const torvek::HostResult written =
        editor->document.save(QFile::encodeName(saved).toStdString());
    check(written.ok(), "the text saves");
    check(fileBytes(saved) == bytes, "the file saved equals the bytes opened");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(*argc, *argv);
    static Editor instance;
    check(instance.folder.isValid(), "a folder of its own");
    editor = &instance;
    return 0;
}
