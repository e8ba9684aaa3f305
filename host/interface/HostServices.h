#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace torvek {

// Outcome of a host operation: success, or a message a user can read and
// act on ("Could not save /home/ann/axe.pov: No space left on device").
class [[nodiscard]] HostResult {
public:
    static HostResult success() { return HostResult{}; }
    static HostResult failure(std::string message) { return HostResult{std::move(message)}; }
    // The same from a text that gives itself as UTF-8 (QString), for the
    // parts that build their messages with Qt.
    template <typename Text>
    requires requires(const Text& text) {
        { text.toStdString() } -> std::convertible_to<std::string>;
    }
    static HostResult failure(const Text& message) { return failure(message.toStdString()); }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

private:
    HostResult() = default;
    explicit HostResult(std::string message) : failed_(true), error_(std::move(message)) {}

    bool failed_ = false;
    std::string error_;
};

enum class FileDialogKind { Open, Save };

// What the file dialog gave back.
struct FileChoice {
    enum class Status { Chosen, Cancelled, Failed };
    Status status = Status::Cancelled;
    std::string fullPath;  // UTF-8
    std::string title;     // the file's name without its folder
    std::string error;     // set when status is Failed
};

// Windows message-box style bits and answer codes, as the commands use them.
namespace msgbox {
inline constexpr int OkOnly = 0;
inline constexpr int OkCancel = 1;
inline constexpr int AbortRetryIgnore = 2;
inline constexpr int YesNoCancel = 3;
inline constexpr int YesNo = 4;
inline constexpr int RetryCancel = 5;
inline constexpr int IconHand = 16;
inline constexpr int IconQuestion = 32;
inline constexpr int IconExclamation = 48;
inline constexpr int IconInformation = 64;
inline constexpr int DefaultButton1 = 0;
inline constexpr int DefaultButton2 = 256;
inline constexpr int DefaultButton3 = 512;

inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
inline constexpr int IdAbort = 3;
inline constexpr int IdRetry = 4;
inline constexpr int IdIgnore = 5;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;
}  // namespace msgbox

// The answer to the question asked before typed changes would be lost.
enum class TypedChangesAnswer { Save, Discard, Cancel };

// The platform's ready-made parts as the commands and the window see them:
// the editor's text (set, saved to a file and loaded from one, whether the
// user typed changes into it, the file it belongs to, one of its lines
// selected), the file dialog, the message box and the question before
// typed changes would be lost, the fixed pictures of the picture button,
// and the start of the renderer (whose failed renders are reported by the
// renderer itself, RenderFailure.h). Every call is synchronous, on the UI
// thread, and never throws; all text is UTF-8.
class HostServices {
public:
    virtual ~HostServices() = default;

    // Replaces the editor's whole text.
    virtual HostResult setEditorText(std::string_view text) = 0;
    // Writes the editor's whole text to the file, replacing it.
    virtual HostResult saveEditorFile(const std::string& fullPath) = 0;
    // Replaces the editor's whole text with the file's contents.
    virtual HostResult loadEditorFile(const std::string& fullPath) = 0;
    // Shows the open or save dialog with a filter such as
    // "POVray (*.pov)|*.pov|Text(*.txt)|*.txt".
    virtual FileChoice chooseFile(FileDialogKind kind, std::string_view filter) = 0;
    // A modal message box; style and answer are Windows message-box codes.
    virtual int showMessage(std::string_view prompt, int style, std::string_view title) = 0;
    // Starts an outside program from a command line, shown minimised, not
    // waited for.
    virtual HostResult startProgram(std::string_view commandLine) = 0;
    // Puts picture `index` (1 or 2) of the image list on the picture button.
    virtual HostResult imagePicture(int index) = 0;

    // Typed work. Whether the editor holds changes the user typed since the
    // program last put text there (set, load) or saved it; and the question
    // before such changes would be lost: "The scene holds changes you typed
    // that are not saved." with Save (the default), Discard and Cancel
    // (Escape).
    virtual bool editorHasTypedChanges() = 0;
    virtual TypedChangesAnswer askAboutTypedChanges() = 0;

    // The editor's whole text as File > Save would write it (its
    // byte-order mark, encoding and line ends): right after a load, the
    // file's own bytes. Nothing when that is longer than `limit` bytes.
    virtual std::optional<std::string> editorBytes(std::size_t limit) const = 0;

    // The file the editor's text was last loaded from or saved to; empty
    // before the first.
    virtual std::string editorFilePath() const = 0;
    // Scrolls the editor to a 1-based line and selects it whole.
    virtual HostResult selectEditorLine(int line) = 0;

    // The user's language's form of one of the commands' own texts (marked
    // with TORVEK_TRANSLATE_NOOP in the context "Commands"); the text itself
    // where the language has none, and always in English.
    virtual std::string translated(std::string_view text) const = 0;
};

}  // namespace torvek
