#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QCoreApplication>
#include <QtGlobal>

#include "host/SceneFile.h"
#include "host/interface/HostServices.h"

class QsciScintilla;

namespace torvek {

struct SavedScene;

// The scene file as the QScintilla editor holds it: its path, its encoding,
// its byte-order mark and line ends, and whether the user typed changes.
// The editor holds a file's bytes exactly as they are: a valid UTF-8 file is
// shown as UTF-8 (a byte-order mark is taken off and put back on saving),
// any other as Latin-1, and line ends stay as they are. It never converts
// what it saves (docs/files.md).
class EditorDocument {
    Q_DECLARE_TR_FUNCTIONS(EditorDocument)

public:
    // Takes over the editor's document; the editor (none: every call fails)
    // is not owned and must outlive the document.
    explicit EditorDocument(QsciScintilla* editor);

    // A generated scene: ASCII, no byte-order mark, line feeds.
    HostResult setGeneratedText(std::string_view text);
    HostResult load(const std::string& fullPath);
    HostResult save(const std::string& fullPath);
    // The text as save would write it, or nothing when longer than limit.
    std::optional<std::string> bytes(std::size_t limit) const;
    // Changes the user typed since the text was last set, loaded or saved.
    bool hasTypedChanges() const;
    // Scrolls to a 1-based line and selects it whole.
    HostResult selectLine(int line);
    // The file last loaded from or saved to, in the file system's own
    // bytes; empty before the first.
    const std::string& filePath() const { return file_; }
    // What the last successful save left for a render (SavedScene.h); none
    // before the first, after a failed one, and on Windows.
    const std::shared_ptr<const SavedScene>& lastSave() const { return lastSave_; }

    // Files larger than this are refused by load, and texts larger than this
    // by save: what is saved can be opened again.
    void setSizeLimit(qint64 bytes) { sizeLimit_ = bytes; }

private:
    // False when Scintilla ran out of memory on the way.
    bool replace(std::string_view bytes, bool utf8, bool bom);

    QsciScintilla* editor_;
    bool bom_ = false;  // the open document had a UTF-8 byte-order mark
    qint64 sizeLimit_ = kSceneFileSizeLimit;
    std::string file_;
    // The file file_ led to when it was loaded or last saved: a save there
    // writes into no other (SceneFile.h).
    FileIdentity identity_;
    std::shared_ptr<const SavedScene> lastSave_;
};

}  // namespace torvek
