#pragma once

#include <deque>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/interface/HostServices.h"

namespace torvek::testing {

// A HostServices that records every call and answers from a script. With
// nothing scripted, questions answer No, dialogs are cancelled and every
// other operation succeeds.
class FakeHost : public HostServices {
public:
    struct Call {
        Call(std::string op_, std::string text_, int style_ = 0, std::string title_ = {},
             FileDialogKind kind_ = FileDialogKind::Open)
            : op(std::move(op_)),
              text(std::move(text_)),
              style(style_),
              title(std::move(title_)),
              kind(kind_) {}

        std::string op;    // "setEditorText", "saveEditorFile", ...
        std::string text;  // text, path, command line, filter or prompt
        int style = 0;
        std::string title;
        FileDialogKind kind = FileDialogKind::Open;

        // Compares all five fields, so an expected Call must also give the style, title and dialog
        // kind wherever these differ from the constructor's defaults.
        bool operator==(const Call&) const = default;
        // Gives failed comparisons a readable form: Call("saveEditorFile", "a.pov") prints as
        // saveEditorFile("a.pov", 0, "", open). The kind is printed for every operation, though
        // only chooseFile sets it.
        friend std::ostream& operator<<(std::ostream& os, const Call& c) {
            return os << c.op << "(\"" << c.text << "\", " << c.style << ", \"" << c.title << "\", "
                      << (c.kind == FileDialogKind::Open ? "open" : "save") << ")";
        }
    };

    std::vector<Call> calls;

    // What the host holds, as a real host would.
    std::string editorText;
    std::string editorFile;  // last path saved to or loaded from
    int picture = 0;

    // Scripted answers, used in order.
    std::deque<int> answers;
    std::deque<FileChoice> choices;
    std::deque<HostResult> saveResults;
    std::deque<HostResult> loadResults;
    std::deque<HostResult> startResults;
    std::string loadedText = "loaded text";
    // The commands' texts in a language of the test's own; a text not in it
    // stays as it is. Not recorded as a call.
    std::map<std::string, std::string, std::less<>> translations;

    void answer(int code) { answers.push_back(code); }
    void choose(std::string fullPath, std::string title) {
        choices.push_back({FileChoice::Status::Chosen, std::move(fullPath), std::move(title), {}});
    }
    void cancelDialog() { choices.push_back({FileChoice::Status::Cancelled, {}, {}, {}}); }

    std::vector<std::string> ops() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.op);
        return out;
    }

    HostResult setEditorText(std::string_view text) override {
        calls.push_back({"setEditorText", std::string(text)});
        editorText = text;
        typedChanges = false;
        return HostResult::success();
    }
    HostResult saveEditorFile(const std::string& fullPath) override {
        calls.push_back({"saveEditorFile", fullPath});
        HostResult r = next(saveResults);
        if (r) typedChanges = false;
        if (r) editorFile = fullPath;
        return r;
    }
    HostResult loadEditorFile(const std::string& fullPath) override {
        calls.push_back({"loadEditorFile", fullPath});
        HostResult r = next(loadResults);
        if (r) {
            editorText = loadedText;
            typedChanges = false;
            editorFile = fullPath;
        }
        return r;
    }
    FileChoice chooseFile(FileDialogKind kind, std::string_view filter) override {
        calls.push_back({"chooseFile", std::string(filter), 0, {}, kind});
        if (choices.empty()) return {};
        FileChoice c = choices.front();
        choices.pop_front();
        return c;
    }
    int showMessage(std::string_view prompt, int style, std::string_view title) override {
        calls.push_back({"showMessage", std::string(prompt), style, std::string(title)});
        if (answers.empty()) return style & 0xF ? msgbox::IdNo : msgbox::IdOk;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    HostResult startProgram(std::string_view commandLine) override {
        calls.push_back({"startProgram", std::string(commandLine)});
        return next(startResults);
    }
    HostResult imagePicture(int index) override {
        calls.push_back({"imagePicture", std::to_string(index)});
        picture = index;
        return HostResult::success();
    }
    std::optional<std::string> editorBytes(std::size_t limit) const override {
        if (editorText.size() > limit) return std::nullopt;
        return editorText;
    }
    std::string editorFilePath() const override { return editorFile; }
    std::string translated(std::string_view text) const override {
        const auto found = translations.find(text);
        return found == translations.end() ? std::string(text) : found->second;
    }
    HostResult selectEditorLine(int line) override {
        calls.push_back({"selectEditorLine", std::to_string(line)});
        return HostResult::success();
    }

    // Typed work: set by a test for text the user typed, cleared as a real
    // host clears it. The question is recorded; with no answer scripted it
    // is cancelled.
    bool typedChanges = false;
    // Kept apart from `answers`, so a showMessage in between does not use up one of these.
    std::deque<TypedChangesAnswer> typedChangesAnswers;

    bool editorHasTypedChanges() override { return typedChanges; }
    // The answer alone does not touch typedChanges; a later successful save or load, or
    // setEditorText, clears it.
    TypedChangesAnswer askAboutTypedChanges() override {
        calls.push_back({"askAboutTypedChanges", {}});
        if (typedChangesAnswers.empty()) return TypedChangesAnswer::Cancel;
        const TypedChangesAnswer a = typedChangesAnswers.front();
        typedChangesAnswers.pop_front();
        return a;
    }

private:
    // Takes the queue by reference so that each result is used once: with a single failure queued,
    // the first call fails and the second succeeds.
    static HostResult next(std::deque<HostResult>& q) {
        if (q.empty()) return HostResult::success();
        HostResult r = q.front();
        q.pop_front();
        return r;
    }
};

}  // namespace torvek::testing
