/*
 * Runs the window's commands as chains of steps over HostServices, which supplies the editor, the
 * dialogs, the message boxes and the renderer's start. A command that would replace the editor's
 * text passes through keepTypedWork first, and a cancelled dialog or a failed step ends the
 * command there. Saving goes through saveAs and loading through openChosen, so the caption changes
 * only after the file step has succeeded. No state is kept here between commands.
 */
#include "commands/Commands.h"

#include <optional>
#include <string>
#include <string_view>

#include "commands/ErrorBox.h"
#include "commands/Texts.h"
#include "povray/interface/RendererCommand.h"
#include "scene/SceneGenerator.h"

namespace torvek {
namespace {

// The first two filters name nothing but the program, and need no
// translation.
constexpr std::string_view kOpenFilter = "POVray(*.pov|*.pov";
constexpr std::string_view kSaveFilter = "POVray (*.pov)|*.pov";
constexpr std::string_view kRenderFilter =
    TORVEK_TRANSLATE_NOOP("Commands", "POVray (*.pov)|*.pov|Text(*.txt)|*.txt");

constexpr std::string_view kSavePrompt = TORVEK_TRANSLATE_NOOP("Commands", "Do you want to Save?");
constexpr std::string_view kRenderPrompt =
    TORVEK_TRANSLATE_NOOP("Commands", "Do you want to continue ?");
constexpr std::string_view kSaveTitle =
    TORVEK_TRANSLATE_NOOP("Commands", "You Need To Save The File First");
constexpr std::string_view kRefusal = TORVEK_TRANSLATE_NOOP("Commands", "Sorry");
constexpr std::string_view kRefusalTitle =
    TORVEK_TRANSLATE_NOOP("Commands", "You Can't Render Then");
// The second button, No, is preselected, so confirming the box without choosing neither saves nor
// renders.
constexpr int kAskStyle = msgbox::YesNo | msgbox::IconHand | msgbox::DefaultButton2;

// A title of "axe.pov" gives "Torvek axe.pov"; runNew sets the bare "Torvek" instead.
std::string captionFor(const FileChoice& file) { return "Torvek " + file.title; }

// True when the step succeeded; otherwise shows its error in the error box
// (the step ends its command, and the user learns what went wrong).
bool succeededOrShowError(HostServices& host, const HostResult& result) {
    if (result) return true;
    showError(host, result.error());
    return false;
}

// The dialog's choice, or nothing when it was cancelled or failed.
std::optional<FileChoice> chosenFile(HostServices& host, FileDialogKind kind,
                                     std::string_view filter) {
    FileChoice file = host.chooseFile(kind, filter);
    switch (file.status) {
        case FileChoice::Status::Chosen:
            return file;
        case FileChoice::Status::Failed:
            showError(host, file.error);
            return std::nullopt;
        // Cancelling is the user's own choice and shows no box, unlike a failure; callers get
        // nothing in both cases and simply stop.
        case FileChoice::Status::Cancelled:
            break;
    }
    return std::nullopt;
}

void refuseToRender(HostServices& host) {
    (void)host.showMessage(host.translated(kRefusal), msgbox::IconInformation,
                           host.translated(kRefusalTitle));
}

// Save dialog, save, caption; gives the saved file, or nothing if any step
// did not happen.
std::optional<FileChoice> saveAs(HostServices& host, std::string_view filter,
                                 const CaptionSetter& setCaption) {
    // The filter goes to the dialog as given, so a caller whose filter has translatable words must
    // translate it first, as saveAndRender does.
    auto file = chosenFile(host, FileDialogKind::Save, filter);
    if (!file) return std::nullopt;
    if (!succeededOrShowError(host, host.saveEditorFile(file->fullPath))) return std::nullopt;
    setCaption(captionFor(*file));
    return file;
}

void openChosen(HostServices& host, const FileChoice& file, const CaptionSetter& setCaption) {
    if (!succeededOrShowError(host, host.loadEditorFile(file.fullPath))) return;
    setCaption(captionFor(file));
}

void saveAndRender(HostServices& host, const CaptionSetter& setCaption) {
    // The renderer is given a path and not the text, so the editor must be written to disk before
    // it starts. The save dialog comes up each time, even for a scene saved before.
    auto file = saveAs(host, host.translated(kRenderFilter), setCaption);
    if (!file) return;
    (void)succeededOrShowError(host, host.startProgram(rendererCommandLine(file->fullPath)));
}

}  // namespace

bool keepTypedWork(HostServices& host, const CaptionSetter& setCaption) {
    if (!host.editorHasTypedChanges()) return true;
    switch (host.askAboutTypedChanges()) {
        case TypedChangesAnswer::Save:
            // A cancelled save dialog or a failed write counts as not saved, so the calling
            // command stops and the typed text stays in the editor.
            return saveAs(host, kSaveFilter, setCaption).has_value();
        case TypedChangesAnswer::Discard:
            return true;
        case TypedChangesAnswer::Cancel:
            break;
    }
    return false;
}

void runGenerate(const AxeDesign& design, HostServices& host, const CaptionSetter& setCaption) {
    // Composing comes before the question about typed changes: without a scene nothing would be
    // replaced, so that question is skipped and the editor's present text goes on to the save.
    if (auto scene = SceneGenerator::composeScene(design)) {
        if (!keepTypedWork(host, setCaption)) return;
        if (!succeededOrShowError(host, host.setEditorText(*scene))) return;
    }
    // Any answer but Yes counts as a refusal. The new scene is already in the editor by then and
    // stays there.
    if (host.showMessage(host.translated(kSavePrompt), kAskStyle, host.translated(kSaveTitle)) !=
        msgbox::IdYes) {
        refuseToRender(host);
        return;
    }
    saveAndRender(host, setCaption);
}

void runOpen(HostServices& host, const CaptionSetter& setCaption) {
    if (!keepTypedWork(host, setCaption)) return;
    auto file = chosenFile(host, FileDialogKind::Open, kOpenFilter);
    if (!file) return;
    openChosen(host, *file, setCaption);
}

void runOpenFile(const std::string& fullPath, HostServices& host, const CaptionSetter& setCaption) {
    if (!keepTypedWork(host, setCaption)) return;
    // A choice built by hand, as the dialog would return it, lets both ways of opening share
    // openChosen.
    openChosen(host, FileChoice{FileChoice::Status::Chosen, fullPath, fileTitle(fullPath), {}},
               setCaption);
}

void runNew(HostServices& host, const CaptionSetter& setCaption,
            const std::function<void()>& resetControls) {
    if (!keepTypedWork(host, setCaption)) return;
    // The editor is emptied first, so that if this fails the controls and the caption still stand
    // as they were.
    if (!succeededOrShowError(host, host.setEditorText({}))) return;
    if (resetControls) resetControls();
    setCaption("Torvek");
}

int bladePicture(BladeType bladeType) {
    switch (bladeType) {
        case BladeType::Single:
            return 1;
        case BladeType::Double:
            return 2;
        case BladeType::None:
            break;
    }
    return 0;
}

void runSave(HostServices& host, const CaptionSetter& setCaption) {
    (void)saveAs(host, kSaveFilter, setCaption);
}

void runRender(HostServices& host, const CaptionSetter& setCaption) {
    // The editor's text is only read here, not replaced, so keepTypedWork is not needed.
    if (host.showMessage(host.translated(kRenderPrompt), kAskStyle, host.translated(kSaveTitle)) !=
        msgbox::IdYes) {
        refuseToRender(host);
        return;
    }
    saveAndRender(host, setCaption);
}

}  // namespace torvek
