// File > Open and File > New and the design controls: an opened scene that
// Torvek writes puts its design on the controls, anything else moves none;
// New empties the editor and resets the controls after the typed-work
// question.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "scene/SceneGenerator.h"
#include "tests/support/FakeHost.h"

namespace torvek {
namespace {

using testing::FakeHost;

// Every field set here has to survive the way into the scene text and back, since the tests
// compare whole designs. The blanks at both ends of " T_Wood12 " and the free text "My own blue"
// come back only if nothing trims them or swaps them for a listed value. gemOnTop is true, so the
// gem texture counts too.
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

// Plays the design controls for the commands: held is what they read, shown collects each design
// they put on, in order.
struct Controls {
    AxeDesign held;
    std::vector<AxeDesign> shown;
    // Both functions capture this, so the Controls object has to stay where it is and outlive the
    // command that gets the wiring.
    DesignControls wiring() {
        return {[this] { return held; }, [this](const AxeDesign& d) { shown.push_back(d); }};
    }
};

// The check of the editor's text calls answers.front() when typed is true, so a row with typed
// work needs at least one answer.
struct OpenRow {
    const char* name;
    std::string fileText;
    bool loads;
    bool typed;
    std::vector<TypedChangesAnswer> answers;
    bool designShown;
};

// Runs the six rows along both ways to open a file, twelve runs in all, each with its own host and
// controls. One added line is enough to make Torvek's scene count as another text: it opens, but
// the controls stay as they are.
TEST(OpenIntoDesign, OnlyATorvekSceneThatOpensMovesTheControls) {
    const std::string scene = *SceneGenerator::composeScene(openedDesign());
    const std::vector<OpenRow> rows = {
        {"Torvek's scene", scene, true, false, {}, true},
        {"Torvek's scene after discarding typed work",
         scene,
         true,
         true,
         {TypedChangesAnswer::Discard},
         true},
        {"Torvek's scene, typed-work question cancelled",
         scene,
         true,
         true,
         {TypedChangesAnswer::Cancel},
         false},
        {"Torvek's scene that cannot be read", scene, false, false, {}, false},
        {"the scene with a line added", scene + "\n// mine", true, false, {}, false},
        {"another text", "sphere { 0, 1 }\n", true, false, {}, false},
    };
    for (const OpenRow& row : rows) {
        for (bool named : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (named ? ", named outright" : ", chosen"));
            FakeHost host;
            host.loadedText = row.fileText;
            host.typedChanges = row.typed;
            host.typedChangesAnswers.assign(row.answers.begin(), row.answers.end());
            if (!row.loads) host.loadResults.push_back(HostResult::failure("Could not open it"));
            Controls controls;
            std::vector<std::string> captions;
            auto caption = [&](const std::string& c) { captions.push_back(c); };
            if (named) {
                runOpenFile("/home/ann/axe.pov", host, caption, controls.wiring());
            } else {
                // runOpen gets its path from the dialog, so the fake needs a choice; runOpenFile
                // is handed the path itself.
                host.choose("/home/ann/axe.pov", "axe.pov");
                runOpen(host, caption, controls.wiring());
            }
            if (row.designShown) {
                // ASSERT and not EXPECT, because front() on an empty vector is undefined.
                ASSERT_EQ(controls.shown.size(), 1u);
                EXPECT_EQ(controls.shown.front(), openedDesign());
                EXPECT_EQ(captions, std::vector<std::string>{"Torvek axe.pov"});
            } else {
                EXPECT_TRUE(controls.shown.empty());
            }
            // The editor holds the file as it is, with no typed changes.
            if (row.loads && !(row.typed && row.answers.front() == TypedChangesAnswer::Cancel)) {
                EXPECT_EQ(host.editorText, row.fileText);
            }
        }
    }
}

// A scene written with gemOnTop false does not bring its gem texture back, so the text already in
// the gem box has to stay. "Peridot" goes into composeScene, "Typed gem" is held by the controls,
// and the design shown must carry "Typed gem".
TEST(OpenIntoDesign, ASceneWithoutGemKeepsTheGemBoxText) {
    AxeDesign design = openedDesign();
    design.gemOnTop = false;
    FakeHost host;
    host.loadedText = *SceneGenerator::composeScene(design);
    Controls controls;
    controls.held.gemTexture = "Typed gem";
    runOpenFile(
        "/home/ann/axe.pov", host, [](const std::string&) {}, controls.wiring());
    ASSERT_EQ(controls.shown.size(), 1u);
    design.gemTexture = "Typed gem";
    EXPECT_EQ(controls.shown.front(), design);
}

// saveSucceeds matters only to rows that answer Save. resets stands for the whole result: text
// emptied, controls reset once, caption back to plain "Torvek".
struct NewRow {
    const char* name;
    bool typed;
    std::vector<TypedChangesAnswer> answers;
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
        host.choose("/home/ann/typed.pov", "typed.pov");
        // A save that fails has to stop New as Cancel does, or the typed text would be gone with
        // no file holding it.
        if (!row.saveSucceeds) host.saveResults.push_back(HostResult::failure("disk full"));
        int resets = 0;
        std::vector<std::string> captions;
        runNew(
            host, [&](const std::string& c) { captions.push_back(c); }, [&] { ++resets; });
        EXPECT_EQ(resets, row.resets ? 1 : 0);
        EXPECT_EQ(host.editorText, row.resets ? "" : "my scene");
        if (row.resets) {
            ASSERT_FALSE(captions.empty());
            // Only the last caption is compared, since a save on the way may set one for typed.pov
            // first.
            EXPECT_EQ(captions.back(), "Torvek");
        } else {
            EXPECT_TRUE(captions.empty() || captions.back() != "Torvek");
        }
    }
}

}  // namespace
}  // namespace torvek
