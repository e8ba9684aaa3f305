#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QCoreApplication>
#include <QPixmap>

#include "host/EditorDocument.h"
#include "host/FileDialogs.h"
#include "host/interface/HostServices.h"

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

// HostServices over Qt: maps each operation onto the editor's document
// (EditorDocument), the file dialogs (FileDialogs), the message boxes
// (MessageBoxes), the blade pictures compiled into the program and the
// ProgramStart it is given. It holds no rule of its own beyond that mapping.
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
    std::optional<std::string> editorBytes(std::size_t limit) const override {
        return document_.bytes(limit);
    }
    std::string editorFilePath() const override { return document_.filePath(); }
    HostResult selectEditorLine(int line) override;
    std::string translated(std::string_view text) const override;

    // Files larger than this are refused by loadEditorFile, and texts
    // larger than this by saveEditorFile: what is saved can be opened again.
    void setFileSizeLimit(qint64 bytes) { document_.setSizeLimit(bytes); }

private:
    EditorDocument document_;
    FileDialogs dialogs_;
    QAbstractButton* pictureButton_;
    QWidget* dialogParent_;
    std::array<QPixmap, 2> pictures_;  // loaded on first use
    ProgramStart programs_;
};

}  // namespace torvek
