/*
 * Runs the generate, open, save and render commands against a fake host that records each call,
 * and compares the calls and the window captions with what is expected. Replies to questions,
 * dialogs, saves, loads and starts are queued on the host before a command runs, so a test sets
 * its whole course in advance. Two tables drive most of the work: one for the paths through each
 * command, one for what happens to typed, unsaved text. The separate tests below them look at the
 * editor's text, the quoting of paths and repeated runs. Expected scenes come from SceneGenerator
 * itself, so the wording of a scene is not checked here.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "scene/SceneGenerator.h"
#include "tests/support/FakeHost.h"

namespace torvek {
namespace {

using testing::FakeHost;
using Call = FakeHost::Call;

// The renderer's program and the scene, each in quotes: both hold blanks.
const std::string kRenderer =
    "\"C:\\Program Files\\POV-Ray for Windows\\BIN\\PVENGINE.EXE\" /RENDER ";
const std::string kAskTitle = "You Need To Save The File First";
// Generate and Render offer this pair of file types when they save; the Save command offers the
// .pov type alone, and the tables keep the two apart.
const std::string kTwoFilter = "POVray (*.pov)|*.pov|Text(*.txt)|*.txt";

// The styles here are plain numbers, so a changed msgbox constant shows up as a failing call. 276
// is the sum 4 + 16 + 256: Yes and No, the hand icon, and the second button as default.
Call ask(const std::string& prompt) { return {"showMessage", prompt, 276, kAskTitle}; }
Call sorry() { return {"showMessage", "Sorry", 64, "You Can't Render Then"}; }
Call saveDialog(const std::string& filter) {
    return {"chooseFile", filter, 0, {}, FileDialogKind::Save};
}
Call openDialog() { return {"chooseFile", "POVray(*.pov|*.pov", 0, {}, FileDialogKind::Open}; }
Call save(const std::string& path) { return {"saveEditorFile", path}; }
Call load(const std::string& path) { return {"loadEditorFile", path}; }
// Builds the whole command line: the quoted program, its option, then the path in quotes of its
// own. With kPath it ends in /RENDER "/tmp/my axes/axe.pov", where the quotes keep the blank from
// splitting the path.
Call start(const std::string& path) { return {"startProgram", kRenderer + '"' + path + '"'}; }
Call error(const std::string& message) { return {"showMessage", message, 16, "Torvek Error"}; }

// Only the blade type is set. That is enough for composeScene to give a scene, which the tests
// rely on when they dereference its result.
AxeDesign singleBlade() {
    AxeDesign d;
    d.bladeType = BladeType::Single;
    return d;
}

// The caption setter holds the address of its own Harness. A copy would still write into the
// captions of the object it was copied from, so each test makes its Harness in place.
struct Harness {
    FakeHost host;
    std::vector<std::string> captions;
    CaptionSetter setCaption = [this](const std::string& c) { captions.push_back(c); };
};

// GenerateNoBlade runs the same function as Generate, but with a default design, for which no
// scene is written to the editor.
enum class Command { Generate, GenerateNoBlade, Open, Save, Render };

// One run of a command. Rows name only the members that differ from these defaults, so a member
// that is left out means the ordinary case: a file is chosen and the host's work succeeds.
struct PathCase {
    const char* name;
    Command command;
    // Button ids in the order of the questions: 6 is Yes, 7 is No and 1 is OK, which must not pass
    // for Yes.
    std::vector<int> answers = {};
    bool chooseFile = true;  // the dialog gives /tmp/my axes/axe.pov, or is cancelled
    // An empty list lets the call succeed, as the rows show that go on from the save to the start
    // without naming a result. The same holds for loads and starts.
    std::vector<HostResult> saveResults = {};
    std::vector<HostResult> loadResults = {};
    std::vector<HostResult> startResults = {};
    std::vector<Call> expected = {};  // after the generate command's setEditorText
    std::vector<std::string> captions = {};
};

// The directory holds a blank, so the expected command line is right only if the path is quoted.
// The caption is made from the file's name and leaves the directory out.
const std::string kPath = "/tmp/my axes/axe.pov";
const std::string kCaption = "Torvek axe.pov";
// The commands pass a failure's message on word for word, so the rows expect
// error(kDiskFull.error()) and not a text of the command's own.
const HostResult kDiskFull = HostResult::failure("Could not save axe.pov: No space left on device");
const HostResult kUnreadable = HostResult::failure("Could not open axe.pov: Permission denied");
const HostResult kNoRenderer =
    HostResult::failure("Could not start the renderer: povray not found");

// The rows hold these rules in place: an answer other than Yes brings the refusal and no dialog; a
// cancelled dialog ends the command without a message; a failed save or load is reported, starts
// nothing and sets no caption; a failed start is reported too, but the caption stays, since the
// file has been written by then.
std::vector<PathCase> pathCases() {
    const std::string s = "Do you want to Save?";
    const std::string c = "Do you want to continue ?";
    return {
        {.name = "GenerateYes",
         .command = Command::Generate,
         .answers = {6},
         .expected = {ask(s), saveDialog(kTwoFilter), save(kPath), start(kPath)},
         .captions = {kCaption}},
        {.name = "GenerateNo",
         .command = Command::Generate,
         .answers = {7},
         .expected = {ask(s), sorry()}},
        {.name = "GenerateOkIsNotYes",
         .command = Command::Generate,
         .answers = {1},
         .expected = {ask(s), sorry()}},
        {.name = "GenerateCancelledDialog",
         .command = Command::Generate,
         .answers = {6},
         .chooseFile = false,
         .expected = {ask(s), saveDialog(kTwoFilter)}},
        {.name = "GenerateFailedSave",
         .command = Command::Generate,
         .answers = {6},
         .saveResults = {kDiskFull},
         .expected = {ask(s), saveDialog(kTwoFilter), save(kPath), error(kDiskFull.error())}},
        {.name = "GenerateFailedStartKeepsCaption",
         .command = Command::Generate,
         .answers = {6},
         .startResults = {kNoRenderer},
         .expected = {ask(s), saveDialog(kTwoFilter), save(kPath), start(kPath),
                      error(kNoRenderer.error())},
         .captions = {kCaption}},
        {.name = "GenerateWithoutBladeStillAsks",
         .command = Command::GenerateNoBlade,
         .answers = {6},
         .expected = {ask(s), saveDialog(kTwoFilter), save(kPath), start(kPath)},
         .captions = {kCaption}},
        {.name = "OpenChosen",
         .command = Command::Open,
         .expected = {openDialog(), load(kPath)},
         .captions = {kCaption}},
        {.name = "OpenCancelled",
         .command = Command::Open,
         .chooseFile = false,
         .expected = {openDialog()}},
        {.name = "OpenFailedLoad",
         .command = Command::Open,
         .loadResults = {kUnreadable},
         .expected = {openDialog(), load(kPath), error(kUnreadable.error())}},
        {.name = "SaveChosen",
         .command = Command::Save,
         .expected = {saveDialog("POVray (*.pov)|*.pov"), save(kPath)},
         .captions = {kCaption}},
        {.name = "SaveCancelled",
         .command = Command::Save,
         .chooseFile = false,
         .expected = {saveDialog("POVray (*.pov)|*.pov")}},
        {.name = "SaveFailed",
         .command = Command::Save,
         .saveResults = {kDiskFull},
         .expected = {saveDialog("POVray (*.pov)|*.pov"), save(kPath), error(kDiskFull.error())}},
        {.name = "RenderYes",
         .command = Command::Render,
         .answers = {6},
         .expected = {ask(c), saveDialog(kTwoFilter), save(kPath), start(kPath)},
         .captions = {kCaption}},
        {.name = "RenderNoOpensNoDialog",
         .command = Command::Render,
         .answers = {7},
         .expected = {ask(c), sorry()}},
        {.name = "RenderCancelled",
         .command = Command::Render,
         .answers = {6},
         .chooseFile = false,
         .expected = {ask(c), saveDialog(kTwoFilter)}},
        {.name = "RenderFailedSaveStartsNothing",
         .command = Command::Render,
         .answers = {6},
         .saveResults = {kDiskFull},
         .expected = {ask(c), saveDialog(kTwoFilter), save(kPath), error(kDiskFull.error())}},
        {.name = "RenderFailedStart",
         .command = Command::Render,
         .answers = {6},
         .startResults = {kNoRenderer},
         .expected = {ask(c), saveDialog(kTwoFilter), save(kPath), start(kPath),
                      error(kNoRenderer.error())},
         .captions = {kCaption}},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PathCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const PathCase& p, std::ostream* os) { *os << p.name; }

class CommandPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(CommandPaths, CallsTheHostInOrder) {
    const PathCase& p = GetParam();
    Harness h;
    // Everything the command will ask for is queued before it runs, because the command takes its
    // replies while it is running and returns only at its end.
    for (int a : p.answers) h.host.answer(a);
    if (p.chooseFile) {
        h.host.choose(kPath, "axe.pov");
    } else {
        h.host.cancelDialog();
    }
    h.host.saveResults.assign(p.saveResults.begin(), p.saveResults.end());
    h.host.loadResults.assign(p.loadResults.begin(), p.loadResults.end());
    h.host.startResults.assign(p.startResults.begin(), p.startResults.end());

    // A copy, because the parameter is const and the Generate case still has to put a call in
    // front.
    std::vector<Call> expected = p.expected;
    switch (p.command) {
        case Command::Generate:
            runGenerate(singleBlade(), h.host, h.setCaption);
            // The scene goes into the editor before the question is asked, so it is there even
            // when the user answers No. The call is added here to spare each Generate row the full
            // scene text.
            expected.insert(expected.begin(),
                            {"setEditorText", *SceneGenerator::composeScene(singleBlade())});
            break;
        case Command::GenerateNoBlade:
            runGenerate(AxeDesign{}, h.host, h.setCaption);
            break;
        case Command::Open:
            runOpen(h.host, h.setCaption);
            break;
        case Command::Save:
            runSave(h.host, h.setCaption);
            break;
        case Command::Render:
            runRender(h.host, h.setCaption);
            break;
    }
    // The whole list is compared, so an extra call or a changed order fails just as a missing call
    // does.
    EXPECT_EQ(h.host.calls, expected);
    EXPECT_EQ(h.captions, p.captions);
}

// The row's name becomes part of the test's name. GoogleTest accepts only letters, digits and
// underscores there and wants each name once, so a new row needs a unique name without blanks.
INSTANTIATE_TEST_SUITE_P(Table, CommandPaths, ::testing::ValuesIn(pathCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A gem alone makes no scene: variantSections gives no sections for BladeType::None, whatever the
// gem choice. The two messages are the question, left unanswered here, and the refusal after it.
TEST(Generate, WithoutBladeTypeLeavesTheEditorAlone) {
    for (bool gem : {false, true}) {
        Harness h;
        h.host.editorText = "// my own edits\n";
        AxeDesign d;
        d.gemOnTop = gem;
        runGenerate(d, h.host, h.setCaption);
        EXPECT_EQ(h.host.editorText, "// my own edits\n");
        EXPECT_EQ(h.host.ops(), (std::vector<std::string>{"showMessage", "showMessage"}));
    }
}

// The second run must replace the first scene and not append to it. Comparing with composeScene
// also shows that nothing of the user's text is left around the scene.
TEST(Generate, TwoClicksGiveTheSameWholeText) {
    Harness h;
    h.host.editorText = "typed by the user";
    runGenerate(singleBlade(), h.host, h.setCaption);
    const std::string first = h.host.editorText;
    runGenerate(singleBlade(), h.host, h.setCaption);
    EXPECT_EQ(h.host.editorText, first);
    EXPECT_EQ(first, *SceneGenerator::composeScene(singleBlade()));
}

TEST(Generate, PathWithAwkwardCharactersIsQuotedUnchanged) {
    // The name given with each choice is "whatever.pov", which is in none of these paths, so the
    // command line can match only if it is built from the path.
    const std::vector<std::string> paths = {
        "C:\\Users\\Ann Lee\\My Scenes\\axe one.pov",
        "/home/ann/\"quoted\" & $(odd); name.pov",
        "/home/ann/-leading dash.pov",
        "/home/ann/h\xc3\xa4lle.pov",
    };
    for (const auto& path : paths) {
        Harness h;
        h.host.answer(msgbox::IdYes);
        h.host.choose(path, "whatever.pov");
        runGenerate(singleBlade(), h.host, h.setCaption);
        ASSERT_FALSE(h.host.calls.empty());
        EXPECT_EQ(h.host.calls.back(), start(path)) << path;
    }
}

// The second run gets an answer and a file of its own. If a command kept the path of an earlier
// run, the last start would still name first.pov.
TEST(Render, StartsTheRendererOnTheFileJustWritten) {
    Harness h;
    h.host.answer(msgbox::IdYes);
    h.host.choose("/tmp/first.pov", "first.pov");
    runRender(h.host, h.setCaption);
    h.host.answer(msgbox::IdYes);
    h.host.choose("/tmp/second.pov", "second.pov");
    runRender(h.host, h.setCaption);
    EXPECT_EQ(h.host.calls.back(), start("/tmp/second.pov"));
    EXPECT_EQ(h.captions, (std::vector<std::string>{"Torvek first.pov", "Torvek second.pov"}));
}

TEST(Open, ReplacesTheEditorTextAndGeneratesNothing) {
    Harness h;
    h.host.editorText = "old scene";
    // The text the fake host puts into the editor on a load. It looks like markup, so a command
    // that interpreted or changed the loaded text would fail the comparison.
    h.host.loadedText = "{\\rtf1 raw markup}";
    h.host.choose("/data/axe.pov", "axe.pov");
    runOpen(h.host, h.setCaption);
    EXPECT_EQ(h.host.editorText, "{\\rtf1 raw markup}");
    EXPECT_EQ(h.host.ops(), (std::vector<std::string>{"chooseFile", "loadEditorFile"}));
}

// Typed, unsaved changes: Exit and the close box run keepTypedWork alone;
// Open and the picture button run it before they replace the text.
enum class Before { Exit, Open, Generate, GenerateNoBlade };

// One command run over an editor that holds typed text. By default the text counts as typed and
// the host's work succeeds, so rows name only the departures from that.
struct TypedCase {
    const char* name;
    Before command;
    bool typed = true;
    std::vector<TypedChangesAnswer> answers = {};
    // One entry for each file dialog, in the order they open: in OpenSave the first is for saving
    // the typed text and the second for the file to open.
    std::vector<FileChoice> choices = {};
    std::vector<HostResult> saveResults = {};
    // For the other commands, false makes the test check that the editor still holds the typed
    // text. That is why the row without a blade has it too, although its command runs to the end.
    bool goesOn = true;  // what keepTypedWork gives, for Exit
    std::vector<Call> expected = {};
    std::vector<std::string> captions = {};
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

// A path other than kPath, so that saving the typed text cannot be mistaken for work on the file
// being opened.
const std::string kTyped = "/tmp/my axes/typed.pov";
const FileChoice kTypedChoice{FileChoice::Status::Chosen, kTyped, "typed.pov", {}};
const FileChoice kOpenChoice{FileChoice::Status::Chosen, kPath, "axe.pov", {}};
const FileChoice kCancelled{FileChoice::Status::Cancelled, {}, {}, {}};

// Typed text brings the question first, and only Save or Discard lets the command go on. Save goes
// on only once the file is written: a cancelled dialog or a failed save stops the command as
// Cancel does. The Generate rows queue no reply to the later question "Do you want to Save?", so
// they end in the refusal.
std::vector<TypedCase> typedCases() {
    using A = TypedChangesAnswer;
    const Call question{"askAboutTypedChanges", {}};
    // Typed text is saved with the filter of the Save command, not with the two file types that
    // Generate and Render offer.
    const Call fileSave = saveDialog("POVray (*.pov)|*.pov");
    const std::string scene = *SceneGenerator::composeScene(singleBlade());
    const Call setScene{"setEditorText", scene};
    const Call wantSave = ask("Do you want to Save?");
    return {
        {.name = "ExitUntouched", .command = Before::Exit, .typed = false},
        {.name = "ExitSave",
         .command = Before::Exit,
         .answers = {A::Save},
         .choices = {kTypedChoice},
         .expected = {question, fileSave, save(kTyped)},
         .captions = {"Torvek typed.pov"}},
        {.name = "ExitSaveDialogCancelled",
         .command = Before::Exit,
         .answers = {A::Save},
         .choices = {kCancelled},
         .goesOn = false,
         .expected = {question, fileSave}},
        {.name = "ExitSaveFailed",
         .command = Before::Exit,
         .answers = {A::Save},
         .choices = {kTypedChoice},
         .saveResults = {kDiskFull},
         .goesOn = false,
         .expected = {question, fileSave, save(kTyped), error(kDiskFull.error())}},
        {.name = "ExitDiscard",
         .command = Before::Exit,
         .answers = {A::Discard},
         .expected = {question}},
        {.name = "ExitCancel",
         .command = Before::Exit,
         .answers = {A::Cancel},
         .goesOn = false,
         .expected = {question}},
        {.name = "OpenUntouched",
         .command = Before::Open,
         .typed = false,
         .choices = {kOpenChoice},
         .expected = {openDialog(), load(kPath)},
         .captions = {kCaption}},
        {.name = "OpenSave",
         .command = Before::Open,
         .answers = {A::Save},
         .choices = {kTypedChoice, kOpenChoice},
         .expected = {question, fileSave, save(kTyped), openDialog(), load(kPath)},
         .captions = {"Torvek typed.pov", kCaption}},
        {.name = "OpenSaveFailed",
         .command = Before::Open,
         .answers = {A::Save},
         .choices = {kTypedChoice, kOpenChoice},
         .saveResults = {kDiskFull},
         .goesOn = false,
         .expected = {question, fileSave, save(kTyped), error(kDiskFull.error())}},
        {.name = "OpenDiscard",
         .command = Before::Open,
         .answers = {A::Discard},
         .choices = {kOpenChoice},
         .expected = {question, openDialog(), load(kPath)},
         .captions = {kCaption}},
        {.name = "OpenCancel",
         .command = Before::Open,
         .answers = {A::Cancel},
         .choices = {kOpenChoice},
         .goesOn = false,
         .expected = {question}},
        {.name = "GenerateUntouched",
         .command = Before::Generate,
         .typed = false,
         .expected = {setScene, wantSave, sorry()}},
        {.name = "GenerateSave",
         .command = Before::Generate,
         .answers = {A::Save},
         .choices = {kTypedChoice},
         .expected = {question, fileSave, save(kTyped), setScene, wantSave, sorry()},
         .captions = {"Torvek typed.pov"}},
        {.name = "GenerateSaveDialogCancelled",
         .command = Before::Generate,
         .answers = {A::Save},
         .choices = {kCancelled},
         .goesOn = false,
         .expected = {question, fileSave}},
        {.name = "GenerateDiscard",
         .command = Before::Generate,
         .answers = {A::Discard},
         .expected = {question, setScene, wantSave, sorry()}},
        {.name = "GenerateCancel",
         .command = Before::Generate,
         .answers = {A::Cancel},
         .goesOn = false,
         .expected = {question}},
        {.name = "GenerateWithoutBladeReplacesNothingAsksNothing",
         .command = Before::GenerateNoBlade,
         .goesOn = false,
         .expected = {wantSave, sorry()}},
    };
}

class TypedWork : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedWork, IsSavedDiscardedOrKeptAsTheUserSays) {
    const TypedCase& c = GetParam();
    Harness h;
    h.host.editorText = "// typed by the user\n";
    h.host.typedChanges = c.typed;
    h.host.typedChangesAnswers.assign(c.answers.begin(), c.answers.end());
    // The list is set directly because some rows need two dialogs answered in turn, or one
    // cancelled.
    h.host.choices.assign(c.choices.begin(), c.choices.end());
    h.host.saveResults.assign(c.saveResults.begin(), c.saveResults.end());

    switch (c.command) {
        case Before::Exit:
            // Only Exit calls keepTypedWork directly, so its result can be seen here alone. For
            // the other commands the recorded calls show whether they went on.
            EXPECT_EQ(keepTypedWork(h.host, h.setCaption), c.goesOn);
            break;
        case Before::Open:
            runOpen(h.host, h.setCaption);
            break;
        case Before::Generate:
            runGenerate(singleBlade(), h.host, h.setCaption);
            break;
        case Before::GenerateNoBlade:
            runGenerate(AxeDesign{}, h.host, h.setCaption);
            break;
    }
    EXPECT_EQ(h.host.calls, c.expected);
    EXPECT_EQ(h.captions, c.captions);
    // Compares the text itself, since a list of calls without a replacement would not show a
    // change made some other way.
    if (!c.goesOn) {
        EXPECT_EQ(h.host.editorText, "// typed by the user\n") << "the typed text stays";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TypedWork, ::testing::ValuesIn(typedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
