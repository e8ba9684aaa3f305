#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QCoreApplication>
#include <QPixmap>
#include <QString>

#include "HostServices.h"
#include "SceneFile.h"

class QAbstractButton;
class QWidget;
class QsciScintilla;

namespace torvek {

struct SavedScene;

// How the host starts an outside program; given by whoever builds the
// host. Without `start`, starting a program fails. With `startAfterSave`,
// that one starts it instead, and is also given what the last successful
// save left for a render (SavedScene.h; none before the first, and none on
// Windows), so that a render of the file just saved renders the bytes
// written, in the folder written to, never looking either up by name again.
struct ProgramStart {
    std::function<HostResult(std::string_view commandLine)> start;
    std::function<HostResult(std::string_view commandLine,
                             const std::shared_ptr<const SavedScene>& lastSave)>
        startAfterSave;
};

// HostServices over Qt: the QScintilla editor `sceneEditor`, QFileDialog,
// QMessageBox and the blade pictures compiled into the program; programs
// start through the ProgramStart it is given.
//
// The editor holds a file's bytes exactly as they are. A file that is valid
// UTF-8 is shown as UTF-8 (a byte-order mark is taken off and put back on
// saving); any other file is shown as Latin-1. Line ends stay as they are.
class QtHostServices : public HostServices {
    Q_DECLARE_TR_FUNCTIONS(QtHostServices)

public:
    // Takes over the editor's document (its colours and fonts are the
    // window's); the three widgets are not owned and must outlive the host.
    QtHostServices(QsciScintilla* editor, QAbstractButton* pictureButton, QWidget* dialogParent,
                   ProgramStart programs = {});
    // Running renders go on.
    ~QtHostServices() override;

    HostResult setEditorText(std::string_view text) override;
    HostResult saveEditorFile(const std::string& fullPath) override;
    HostResult loadEditorFile(const std::string& fullPath) override;
    FileChoice chooseFile(FileDialogKind kind, std::string_view filter) override;
    int showMessage(std::string_view prompt, int style, std::string_view title) override;
    HostResult startProgram(std::string_view commandLine) override;
    HostResult imagePicture(int index) override;
    bool editorHasTypedChanges() override;
    TypedChangesAnswer askAboutTypedChanges() override;
    std::string editorFilePath() const override { return editorFile_; }
    HostResult selectEditorLine(int line) override;
    std::string translated(std::string_view text) const override;

    // Files larger than this are refused by loadEditorFile, and texts
    // larger than this by saveEditorFile: what is saved can be opened again.
    void setFileSizeLimit(qint64 bytes) { sizeLimit_ = bytes; }

private:
    // False when Scintilla ran out of memory on the way.
    bool replaceDocument(std::string_view bytes, bool utf8, bool bom);

    QsciScintilla* editor_;
    QAbstractButton* pictureButton_;
    QWidget* dialogParent_;

    bool bom_ = false;                 // the open document had a UTF-8 byte-order mark
    QString dialogPath_;               // the file dialog's last choice, shared by every command
    QByteArray dialogName_;            // the same in the file system's own bytes
    std::array<QPixmap, 2> pictures_;  // loaded on first use
    qint64 sizeLimit_ = kSceneFileSizeLimit;
    std::string editorFile_;  // last loaded from or saved to, in the file system's own bytes
    ProgramStart programs_;
    std::shared_ptr<const SavedScene> lastSave_;  // what the last save left for a render
};

}  // namespace torvek
