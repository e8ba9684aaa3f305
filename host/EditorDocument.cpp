#include "host/EditorDocument.h"

#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <utility>

#include "host/HostMapping.h"

namespace torvek {
namespace {

QsciScintilla::EolMode eolModeFor(LineEnd end) {
    switch (end) {
        case LineEnd::CrLf:
            return QsciScintilla::EolWindows;
        case LineEnd::Cr:
            return QsciScintilla::EolMac;
        case LineEnd::Lf:
            break;
    }
    return QsciScintilla::EolUnix;
}

}  // namespace

// The editor holds the document: text as it is given (UTF-8 for a
// generated scene), with line feeds for the lines typed into it.
EditorDocument::EditorDocument(QsciScintilla* editor) : editor_(editor) {
    if (!editor_) return;
    editor_->setUtf8(true);
    editor_->setEolMode(QsciScintilla::EolUnix);
}

bool EditorDocument::replace(std::string_view bytes, bool utf8, bool bom) {
    QsciScintilla& e = *editor_;
    // The bytes go in as they are (Scintilla converts no line ends on the
    // way in or out); the code page only decides how they are shown.
    e.SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 0UL);
    e.SendScintilla(QsciScintilla::SCI_CLEARALL);
    e.setUtf8(utf8);
    e.setEolMode(eolModeFor(firstLineEnd(bytes)));
    e.SendScintilla(QsciScintilla::SCI_ALLOCATE, static_cast<unsigned long>(bytes.size() + 1));
    e.SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()),
                    bytes.data());
    e.SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 1UL);
    e.SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    e.SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
    e.SendScintilla(QsciScintilla::SCI_GOTOPOS, 0UL);
    bom_ = bom;
    if (e.SendScintilla(QsciScintilla::SCI_GETSTATUS) == QsciScintilla::SC_STATUS_OK) return true;
    e.SendScintilla(QsciScintilla::SCI_SETSTATUS,
                    static_cast<unsigned long>(QsciScintilla::SC_STATUS_OK));
    return false;
}

HostResult EditorDocument::setGeneratedText(std::string_view text) {
    if (!editor_) return HostResult::failure(tr("There is no editor to put the text into."));
    // A generated scene: UTF-8 (it is ASCII), no byte-order mark, line feeds.
    const bool whole = replace(text, true, false);
    editor_->setEolMode(QsciScintilla::EolUnix);
    if (!whole) return HostResult::failure(tr("There was not enough memory for the whole text."));
    return HostResult::success();
}

HostResult EditorDocument::load(const std::string& fullPath) {
    if (!editor_) return HostResult::failure(tr("There is no editor to load the file into."));
    // The name's own bytes: a file whose name is no UTF-8 opens too.
    const SceneFileBytes file = readSceneFileNamed(QByteArray::fromStdString(fullPath), sizeLimit_);
    if (!file.ok()) return HostResult::failure(file.error);
    std::string_view bytes(file.bytes.constData(), static_cast<std::size_t>(file.bytes.size()));
    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    const auto validUtf8 = [](std::string_view text) {
        return QByteArrayView(text.data(), static_cast<qsizetype>(text.size())).isValidUtf8();
    };
    const bool bom = bytes.starts_with(kUtf8Bom) && validUtf8(bytes.substr(kUtf8Bom.size()));
    if (bom) bytes.remove_prefix(kUtf8Bom.size());
    const bool utf8 = bom || validUtf8(bytes);
    if (!replace(bytes, utf8, bom)) {
        return HostResult::failure(
            tr("Could not open %1: there was not enough memory for the whole file.")
                .arg(QString::fromStdString(fullPath)));
    }
    file_ = fullPath;
    identity_ = file.identity;
    return HostResult::success();
}

HostResult EditorDocument::save(const std::string& fullPath) {
    if (!editor_) return HostResult::failure(tr("There is no editor to save the text of."));
    const auto length =
        static_cast<qsizetype>(editor_->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    // Scintilla's own buffer, without a copy of a possibly large text.
    const auto* text = static_cast<const char*>(
        editor_->SendScintillaPtrResult(QsciScintilla::SCI_GETCHARACTERPOINTER));
    const QByteArrayView prefix = bom_ ? QByteArrayView(kUtf8Bom.data(), 3) : QByteArrayView();
    // A text too large to open again is refused, at the limit loads use.
    // The name's own bytes: a file whose name is no UTF-8 is saved under it.
    lastSave_.reset();
    std::shared_ptr<SavedScene> saved;
    // Only the file read or saved under this very name counts as this
    // document's: under any other name it is some file already there.
    FileIdentity identity = fullPath == file_ ? identity_ : FileIdentity{};
    const QString error =
        writeSceneFileNamed(QByteArray::fromStdString(fullPath), prefix,
                            QByteArrayView(text, length), sizeLimit_, &saved, &identity);
    if (!error.isEmpty()) return HostResult::failure(error);
    lastSave_ = std::move(saved);
    editor_->SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
    file_ = fullPath;
    identity_ = identity;
    return HostResult::success();
}

std::optional<std::string> EditorDocument::bytes(std::size_t limit) const {
    if (!editor_) return std::nullopt;
    const auto length =
        static_cast<std::size_t>(editor_->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    const std::size_t prefix = bom_ ? kUtf8Bom.size() : 0;
    if (length > limit || limit - length < prefix) return std::nullopt;
    const auto* text = static_cast<const char*>(
        editor_->SendScintillaPtrResult(QsciScintilla::SCI_GETCHARACTERPOINTER));
    std::string out;
    out.reserve(prefix + length);
    if (bom_) out.append(kUtf8Bom);
    out.append(text, length);
    return out;
}

// The editor's save point is set whenever the program puts text there or
// saves it, so only the user's own changes count.
bool EditorDocument::hasTypedChanges() const { return editor_ && editor_->isModified(); }

HostResult EditorDocument::selectLine(int line) {
    if (!editor_) return HostResult::failure(tr("There is no editor to show the line in."));
    QsciScintilla& e = *editor_;
    const auto lines = static_cast<int>(e.SendScintilla(QsciScintilla::SCI_GETLINECOUNT));
    if (line < 1 || line > lines)
        return HostResult::failure(tr("The editor has no line %1.").arg(line));
    const auto start =
        e.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
    const auto end = line < lines ? e.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE,
                                                    static_cast<unsigned long>(line))
                                  : e.SendScintilla(QsciScintilla::SCI_GETLENGTH);
    // The line with its line end, the caret at its start so that the start
    // is what scrolls into view.
    e.SendScintilla(QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(end),
                    static_cast<long>(start));
    e.SendScintilla(QsciScintilla::SCI_SCROLLCARET);
    e.setFocus();
    return HostResult::success();
}

}  // namespace torvek
