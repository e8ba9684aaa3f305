// Opening a file named outright (the command line, a dropped file): the
// same host calls, messages and caption as File > Open with that file
// chosen in its dialog, the typed-work question included.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "tests/support/FakeHost.h"

namespace torvek {
namespace {

using testing::FakeHost;
using Call = FakeHost::Call;

// What one run leaves behind for comparison: the host calls in order and each caption set, so that
// two ways of opening can be held against each other as a whole.
struct Outcome {
    std::vector<Call> calls;
    std::vector<std::string> captions;
};

// One row of the table. An empty loadResults leaves the load to the fake's default, which the rows
// that expect a caption for axe.pov rely on as a success.
struct OpenCase {
    const char* name;
    bool typed;                               // typed, unsaved changes in the editor
    std::vector<TypedChangesAnswer> answers;  // to the typed-work question
    std::vector<HostResult> loadResults;
    std::vector<Call> expected;  // the calls of runOpenFile
    std::vector<std::string> captions;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure,
// where it would otherwise dump the struct's bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

const std::string kPath = "/home/ann/my axes/axe.pov";
const std::string kSaved = "/home/ann/typed.pov";
const HostResult kUnreadable =
    HostResult::failure("Could not open /home/ann/my axes/axe.pov: Permission denied");
const HostResult kMissing =
    HostResult::failure("Could not open /home/ann/my axes/axe.pov: No such file or directory");

Call load(const std::string& path) { return {"loadEditorFile", path}; }
Call question() { return {"askAboutTypedChanges", {}}; }
// 16 is the stop icon with a lone OK button. The text must be the host's own error, unchanged.
Call error(const HostResult& result) { return {"showMessage", result.error(), 16, "Torvek Error"}; }

// The empty() test comes before front(), which an empty list does not allow.
bool savesFirst(const OpenCase& c) {
    return c.typed && !c.answers.empty() && c.answers.front() == TypedChangesAnswer::Save;
}

// A host in the case's state; a save the typed-work question asks for goes
// to typed.pov.
void prepare(FakeHost& host, const OpenCase& c) {
    host.typedChanges = c.typed;
    host.typedChangesAnswers.assign(c.answers.begin(), c.answers.end());
    host.loadResults.assign(c.loadResults.begin(), c.loadResults.end());
    // Queued only when a save dialog is due; left over in another case, this choice could be taken
    // by the Open dialog instead.
    if (savesFirst(c)) host.choose(kSaved, "typed.pov");
}

Outcome openFile(const OpenCase& c) {
    FakeHost host;
    prepare(host, c);
    Outcome run;
    runOpenFile(kPath, host, [&](const std::string& caption) { run.captions.push_back(caption); });
    run.calls = host.calls;
    return run;
}

// File > Open with the same file chosen, its dialog's own call left out.
Outcome openThroughDialog(const OpenCase& c) {
    FakeHost host;
    prepare(host, c);
    // Queued after prepare(), which may have queued typed.pov already. The calls then have to show
    // the save going to typed.pov and the load to axe.pov.
    host.choose(kPath, "axe.pov");
    Outcome run;
    runOpen(host, [&](const std::string& caption) { run.captions.push_back(caption); });
    for (const Call& call : host.calls) {
        // Only the Open dialog is left out. The Save dialog of the typed-work question stays in
        // the list, because opening a named file has to bring it up as well.
        if (!(call.op == "chooseFile" && call.kind == FileDialogKind::Open))
            run.calls.push_back(call);
    }
    return run;
}

std::vector<OpenCase> openCases() {
    // The dialog call expected when the question is answered with Save. Its filter text is
    // compared letter by letter.
    const Call saveDialog{"chooseFile", "POVray (*.pov)|*.pov", 0, {}, FileDialogKind::Save};
    return {
        {"Opens", false, {}, {}, {load(kPath)}, {"Torvek axe.pov"}},
        {"UnreadableIsRefusedInTheErrorBox",
         false,
         {},
         {kUnreadable},
         {load(kPath), error(kUnreadable)},
         {}},
        {"MissingIsRefusedInTheErrorBox",
         false,
         {},
         {kMissing},
         {load(kPath), error(kMissing)},
         {}},
        {"TypedWorkCancelledKeepsEverything",
         true,
         {TypedChangesAnswer::Cancel},
         {},
         {question()},
         {}},
        {"TypedWorkDiscarded",
         true,
         {TypedChangesAnswer::Discard},
         {},
         {question(), load(kPath)},
         {"Torvek axe.pov"}},
        {"TypedWorkSavedFirst",
         true,
         {TypedChangesAnswer::Save},
         {},
         {question(), saveDialog, {"saveEditorFile", kSaved}, load(kPath)},
         {"Torvek typed.pov", "Torvek axe.pov"}},
    };
}

class OpenFile : public ::testing::TestWithParam<OpenCase> {};

// Checks the named file against the table and then against the dialog's way. The second check
// alone would pass if both ways changed alike; the first alone would miss a change in File > Open.
TEST_P(OpenFile, CallsTheHostAsFileOpenDoes) {
    const OpenCase& c = GetParam();
    const Outcome named = openFile(c);
    EXPECT_EQ(named.calls, c.expected);
    EXPECT_EQ(named.captions, c.captions);
    const Outcome chosen = openThroughDialog(c);
    EXPECT_EQ(named.calls, chosen.calls);
    EXPECT_EQ(named.captions, chosen.captions);
}

// The case names become test names, so they have to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, OpenFile, ::testing::ValuesIn(openCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct TitleCase {
    const char* name;
    std::string path;
    std::string title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.path; }

std::vector<TitleCase> titleCases() {
    // In "\xC3\xA4xt.pov" the escape ends at the x, which is no hex digit. A name that went on
    // with a letter from a to f would need its literal split there.
    std::vector<TitleCase> cases = {
        {"Absolute", "/home/ann/my axes/axe.pov", "axe.pov"},
        {"BareName", "axe.pov", "axe.pov"},
        {"BlanksKept", "/s/ battle axe .pov", " battle axe .pov"},
        {"NoExtension", "/s/axe", "axe"},
        {"Utf8", "/s/\xC3\xA4xt.pov", "\xC3\xA4xt.pov"},
    };
#ifdef _WIN32
    // On Windows both slashes part folders, so in "C:/my scenes\\sub/axe.pov" the title starts
    // after whichever comes last.
    cases.push_back({"WindowsFolders", "C:\\my scenes\\axe.pov", "axe.pov"});
    cases.push_back({"MixedSlashes", "C:/my scenes\\sub/axe.pov", "axe.pov"});
#else
    // A backslash is a letter of a POSIX file name.
    cases.push_back({"BackslashIsALetter", "/s/a\\b.pov", "a\\b.pov"});
#endif
    return cases;
}

class FileTitle : public ::testing::TestWithParam<TitleCase> {};

// Blanks count as part of the name: "/s/ battle axe .pov" gives " battle axe .pov", with its
// leading blank.
TEST_P(FileTitle, IsThePathsLastPart) { EXPECT_EQ(fileTitle(GetParam().path), GetParam().title); }

INSTANTIATE_TEST_SUITE_P(Table, FileTitle, ::testing::ValuesIn(titleCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
