// File > Open, File > Design from Scene and File > New and the design
// controls: Open moves no control, whatever it loads; Design from Scene
// puts the design of the editor's text on them when that text is exactly a
// scene Torvek writes, and otherwise says so and moves none; New empties
// the editor and resets the controls after the typed-work question.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "commands/DesignFromScene.h"
#include "scene/SceneGenerator.h"
#include "tests/support/FakeHost.h"

namespace torvek {
namespace {

using testing::FakeHost;
using Call = FakeHost::Call;

// The literals join into one string. It serves both as the expected message and as the key for its
// translation, so it must match the command's text exactly.
constexpr const char* kRefusal =
    "The scene in the editor is not one Torvek wrote as it stands: the design controls stay as "
    "they are.";

// The gem is on, so the scene has the gem sections and carries all four texts. The blanks in "
// T_Wood12 " and "My own blue" must come back as they are, neither trimmed nor split.
AxeDesign openedDesign() {
    AxeDesign design;
    design.bladeType = BladeType::Double;
    design.gemOnTop = true;
    design.bladeTexture = "Gold_Metal";
    design.backColor = "My own blue";
    design.haftTexture = " T_Wood12 ";
    design.gemTexture = "Peridot";
    return design;
}

// Puts a CR before each LF, so "a\nb" becomes "a\r\nb". It expects text with plain LF ends; an
// existing CR LF would get a second CR.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The controls, as the command reads and sets them.
struct Controls {
    // What the command reads as the present state of the controls. Showing a design does not
    // change it, so the two can be compared apart.
    AxeDesign held;
    // Each design the command puts on the controls, in order. An empty list means that no control
    // was moved.
    std::vector<AxeDesign> shown;
    // Both functions hold the address of this object, so it must outlive the DesignControls it
    // returns.
    DesignControls wiring() {
        return {[this] { return held; }, [this](const AxeDesign& d) { shown.push_back(d); }};
    }
};

struct OpenRow {
    const char* name;
    std::string fileText;
    // When false, one failing load is queued and the editor must keep its old text.
    bool loads;
    bool typed;
    std::vector<TypedChangesAnswer> answers;
};

// Open loads the file as it is, and a command that moves the controls is
// never run by it: only Design from Scene, afterwards, reads the design.
TEST(OpenAndDesign, OpenMovesNoControlAndDesignFromSceneReadsWhatItLoaded) {
    const std::string scene = *SceneGenerator::composeScene(openedDesign());
    const std::vector<OpenRow> rows = {
        {"Torvek's scene", scene, true, false, {}},
        {"Torvek's scene after discarding typed work",
         scene,
         true,
         true,
         {TypedChangesAnswer::Discard}},
        {"Torvek's scene, typed-work question cancelled",
         scene,
         true,
         true,
         {TypedChangesAnswer::Cancel}},
        {"Torvek's scene that cannot be read", scene, false, false, {}},
        {"the scene with a line added", scene + "\n// mine", true, false, {}},
    };
    for (const OpenRow& row : rows) {
        // Each row runs twice, once with the path given directly and once through the file dialog,
        // and both ways must end alike.
        for (bool named : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (named ? ", named outright" : ", chosen"));
            FakeHost host;
            host.editorText = "sphere { 0, 1 }\n";
            host.loadedText = row.fileText;
            host.typedChanges = row.typed;
            host.typedChangesAnswers.assign(row.answers.begin(), row.answers.end());
            if (!row.loads) host.loadResults.push_back(HostResult::failure("Could not open it"));
            std::vector<std::string> captions;
            auto caption = [&](const std::string& c) { captions.push_back(c); };
            if (named) {
                runOpenFile("/home/ann/axe.pov", host, caption);
            } else {
                host.choose("/home/ann/axe.pov", "axe.pov");
                runOpen(host, caption);
            }
            // The answer is read only for typed rows, because the others have an empty list and
            // front() must not be called on it. In the cancelled row loads and typed are both true
            // and the answer is Cancel, so opened is false.
            const bool opened =
                row.loads && !(row.typed && row.answers.front() == TypedChangesAnswer::Cancel);
            EXPECT_EQ(host.editorText, opened ? row.fileText : "sphere { 0, 1 }\n");
            if (opened) {
                EXPECT_EQ(captions, std::vector<std::string>{"Torvek axe.pov"});
            }

            Controls controls;
            // Drops the calls made by opening, so that the checks below see only those of
            // runDesignFromScene.
            host.calls.clear();
            runDesignFromScene(host, controls.wiring());
            // Opening is not enough: the row with a line added does open, but its text is no
            // longer exactly the scene, so it is refused like the sphere left behind by a failed
            // or cancelled open.
            if (opened && row.fileText == scene) {
                ASSERT_EQ(controls.shown.size(), 1u);
                EXPECT_EQ(controls.shown.front(), openedDesign());
                EXPECT_TRUE(host.calls.empty());
            } else {
                EXPECT_TRUE(controls.shown.empty());
                EXPECT_EQ(host.ops(), std::vector<std::string>{"showMessage"});
            }
        }
    }
}

struct DesignRow {
    const char* name;
    std::string editorText;
    bool typed;
    // The design expected on the controls, or nothing when the text must be refused.
    std::optional<AxeDesign> shown;
};

TEST(DesignFromScene, OnlyATorvekSceneAsItStandsMovesTheControls) {
    const std::string scene = *SceneGenerator::composeScene(openedDesign());
    std::string changed = scene;
    // Changes the middle character to x, or to y if it is an x already, so the text always differs
    // while its length stays the same.
    changed[changed.size() / 2] = changed[changed.size() / 2] == 'x' ? 'y' : 'x';
    // Torvek's scene of a name longer than the window's boxes hold: more
    // than the command reads, and refused unread.
    AxeDesign huge = openedDesign();
    // A name of 2^20 = 1048576 characters. composeScene still writes such a scene, so the refusal
    // comes from the reading side.
    huge.bladeTexture = std::string(std::size_t{1} << 20, 'M');
    const std::string tooLong = *SceneGenerator::composeScene(huge);
    const std::vector<DesignRow> rows = {
        {"Torvek's scene", scene, false, openedDesign()},
        {"Torvek's scene with CR LF line ends", withCrLf(scene), false, openedDesign()},
        {"Torvek's scene, typed again by hand", scene, true, openedDesign()},
        {"one character changed", changed, false, std::nullopt},
        {"a line added", scene + "// mine\n", false, std::nullopt},
        {"another program's scene", "sphere { 0, 1 pigment { Red } }\n", false, std::nullopt},
        {"an empty editor", "", false, std::nullopt},
        {"a scene longer than the boxes could make", tooLong, false, std::nullopt},
    };
    for (const DesignRow& row : rows) {
        SCOPED_TRACE(row.name);
        FakeHost host;
        host.editorText = row.editorText;
        host.editorFile = "/home/ann/axe.pov";
        host.typedChanges = row.typed;
        Controls controls;
        // A colour that is not in the scene. If the command kept the held colour and not the one
        // it read, the comparison with openedDesign would fail.
        controls.held.backColor = "Held colour";
        runDesignFromScene(host, controls.wiring());
        if (row.shown) {
            // Asserted, not merely expected, because front() on an empty list is undefined.
            ASSERT_EQ(controls.shown.size(), 1u);
            EXPECT_EQ(controls.shown.front(), *row.shown);
            EXPECT_TRUE(host.calls.empty());
        } else {
            EXPECT_TRUE(controls.shown.empty());
            EXPECT_EQ(host.calls,
                      (std::vector<Call>{{"showMessage", kRefusal, msgbox::IconInformation,
                                          "Design from Scene"}}));
        }
        // The editor's text, its typed changes and its file stay; nothing is
        // asked about typed work, since nothing is lost.
        EXPECT_EQ(host.editorText, row.editorText);
        EXPECT_EQ(host.typedChanges, row.typed);
        EXPECT_EQ(host.editorFile, "/home/ann/axe.pov");
    }
}

TEST(DesignFromScene, RefusesInTheHostsLanguage) {
    FakeHost host;
    // The title is translated as well as the message, so both entries are needed for the call
    // expected below.
    host.translations = {{kRefusal, "NOT TORVEK'S"}, {"Design from Scene", "DESIGN"}};
    host.editorText = "sphere { 0, 1 }\n";
    Controls controls;
    runDesignFromScene(host, controls.wiring());
    EXPECT_EQ(
        host.calls,
        (std::vector<Call>{{"showMessage", "NOT TORVEK'S", msgbox::IconInformation, "DESIGN"}}));
}

TEST(DesignFromScene, ASceneWithoutGemKeepsTheGemBoxText) {
    AxeDesign design = openedDesign();
    // Without a gem the scene has no gem sections, so the text "Peridot" is nowhere in it and
    // cannot be read back.
    design.gemOnTop = false;
    FakeHost host;
    host.editorText = *SceneGenerator::composeScene(design);
    Controls controls;
    controls.held.gemTexture = "Typed gem";
    runDesignFromScene(host, controls.wiring());
    ASSERT_EQ(controls.shown.size(), 1u);
    // The expected design takes its gem text from the controls and everything else from the scene.
    // A command that cleared the gem box would lose what the user had typed there.
    design.gemTexture = "Typed gem";
    EXPECT_EQ(controls.shown.front(), design);
}

struct NewRow {
    const char* name;
    bool typed;
    std::vector<TypedChangesAnswer> answers;
    // Matters only where the answer is Save; the other rows never reach a save.
    bool saveSucceeds;
    bool resets;
};

TEST(NewDesign, EmptiesTheEditorAndResetsAfterTheTypedWorkQuestion) {
    const std::vector<NewRow> rows = {
        {"nothing typed", false, {}, true, true},
        {"typed, discarded", true, {TypedChangesAnswer::Discard}, true, true},
        {"typed, saved", true, {TypedChangesAnswer::Save}, true, true},
        {"typed, the save fails", true, {TypedChangesAnswer::Save}, false, false},
        {"typed, cancelled", true, {TypedChangesAnswer::Cancel}, true, false},
    };
    for (const NewRow& row : rows) {
        SCOPED_TRACE(row.name);
        FakeHost host;
        host.editorText = "my scene";
        host.typedChanges = row.typed;
        host.typedChangesAnswers.assign(row.answers.begin(), row.answers.end());
        // Queued for each row, though only the rows that answer Save open a dialog.
        host.choose("/home/ann/typed.pov", "typed.pov");
        if (!row.saveSucceeds) host.saveResults.push_back(HostResult::failure("disk full"));
        int resets = 0;
        std::vector<std::string> captions;
        runNew(
            host, [&](const std::string& c) { captions.push_back(c); }, [&] { ++resets; });
        // Counts the calls, so a second reset fails the test as surely as a missing one.
        EXPECT_EQ(resets, row.resets ? 1 : 0);
        EXPECT_EQ(host.editorText, row.resets ? "" : "my scene");
        if (row.resets) {
            ASSERT_FALSE(captions.empty());
            // Only the last caption counts: saving the typed text may set one with the file's name
            // first, and the plain title must follow it.
            EXPECT_EQ(captions.back(), "Torvek");
        } else {
            // The empty check comes first, so back() is not called on an empty list. A command
            // that stopped must not have set the plain title.
            EXPECT_TRUE(captions.empty() || captions.back() != "Torvek");
        }
    }
}

}  // namespace
}  // namespace torvek
