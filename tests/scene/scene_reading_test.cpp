#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/ChoiceLists.h"
#include "scene/SceneGenerator.h"
#include "scene/SceneReading.h"

namespace torvek {
namespace {

std::string readGolden(const std::string& fileName) {
    std::ifstream in(std::string(TORVEK_SCENE_GOLDEN_DIR) + "/" + fileName, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << fileName;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sceneOf(const AxeDesign& design) { return *SceneGenerator::composeScene(design); }

std::string withCrLf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The four scenes written out by hand, apart from the tables: each is the
// initial design with its blade type and gem.
TEST(SceneReading, HandWrittenScenesGiveTheInitialDesign) {
    struct Row {
        const char* file;
        BladeType bladeType;
        bool gemOnTop;
    };
    for (const Row& row : {Row{"single_gem.pov", BladeType::Single, true},
                           Row{"single_nogem.pov", BladeType::Single, false},
                           Row{"double_gem.pov", BladeType::Double, true},
                           Row{"double_nogem.pov", BladeType::Double, false}}) {
        SCOPED_TRACE(row.file);
        AxeDesign expected;
        expected.bladeType = row.bladeType;
        expected.gemOnTop = row.gemOnTop;
        const std::string scene = readGolden(row.file);
        EXPECT_EQ(designOfScene(scene), expected);
        EXPECT_EQ(designOfScene(withCrLf(scene)), expected) << "with CR LF line ends";
    }
}

// Every name of every list, in each of the four scenes, comes back as it
// was put in; so do typed names that are in no list.
TEST(SceneReading, EveryListedAndTypedNameComesBack) {
    std::vector<AxeDesign> designs;
    const std::vector<std::string> typed = {
        "My_Own_Texture", "",   "  two blanks before", "T_Wood1 ",        "pigment{Red}",
        "Rübe",           "}}", "texture {",           "\xF0\x9F\xAA\x93"};
    for (BladeType blade : {BladeType::Single, BladeType::Double}) {
        for (bool gem : {true, false}) {
            AxeDesign base;
            base.bladeType = blade;
            base.gemOnTop = gem;
            for (std::string_view name : ChoiceLists::bladeTextures()) {
                designs.push_back(base);
                designs.back().bladeTexture = name;
            }
            for (std::string_view name : ChoiceLists::backColors()) {
                designs.push_back(base);
                designs.back().backColor = name;
            }
            for (std::string_view name : ChoiceLists::haftTextures()) {
                designs.push_back(base);
                designs.back().haftTexture = name;
            }
            for (std::string_view name : ChoiceLists::gemTextures()) {
                designs.push_back(base);
                designs.back().gemTexture = name;
            }
            for (const std::string& name : typed) {
                AxeDesign all = base;
                all.bladeTexture = all.backColor = all.haftTexture = all.gemTexture = name;
                designs.push_back(all);
            }
        }
    }
    for (const AxeDesign& design : designs) {
        SCOPED_TRACE("blade " + design.bladeTexture + ", back " + design.backColor + ", haft '" +
                     design.haftTexture + "', gem " + design.gemTexture +
                     (design.gemOnTop ? " on top" : " not on top"));
        // Without a gem the scene does not hold the gem's name: the kept
        // one stands, whatever it is.
        AxeDesign kept;
        kept.gemTexture = design.gemOnTop ? "Diamond" : design.gemTexture;
        const std::string scene = sceneOf(design);
        EXPECT_EQ(designOfScene(scene, kept), design);
        EXPECT_EQ(designOfScene(withCrLf(scene), kept), design);
    }
}

TEST(SceneReading, TheGemNameOfASceneWithoutGemIsTheKeptOne) {
    AxeDesign design;
    design.bladeType = BladeType::Double;
    design.gemTexture = "Topaz";
    AxeDesign kept;
    kept.gemTexture = "Obsidian";
    const std::optional<AxeDesign> read = designOfScene(sceneOf(design), kept);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->gemTexture, "Obsidian");
}

// Texts that must leave the design as it is.
TEST(SceneReading, NoHalfMatchingTextGivesADesign) {
    AxeDesign design;
    design.bladeType = BladeType::Single;
    design.gemOnTop = true;
    design.haftTexture = " T_Wood7 ";
    const std::string scene = sceneOf(design);
    AxeDesign noGem = design;
    noGem.gemOnTop = false;
    const std::string sceneNoGem = sceneOf(noGem);

    struct Row {
        std::string name;
        std::string text;
    };
    std::vector<Row> rows;
    // One character changed anywhere: in the fixed text at its start, its
    // middle and its end, and in a name.
    for (std::size_t at : {std::size_t{0}, scene.size() / 3, scene.size() / 2, scene.size() - 1}) {
        std::string changed = scene;
        changed[at] = changed[at] == 'x' ? 'y' : 'x';
        rows.push_back({"character " + std::to_string(at) + " changed", changed});
    }
    {
        std::string changed = scene;
        const std::size_t wood = changed.find("T_Wood7");
        changed[wood + 6] = '8';
        rows.push_back({"haft name changed", changed});
    }
    // A blade texture stands twice: the two must agree.
    {
        std::string changed = scene;
        const std::size_t last = changed.rfind("Chrome_Metal");
        changed.replace(last, 12, "Gold_Metal");
        rows.push_back({"second blade texture differs", changed});
    }
    // Lines added: at the start, in the middle, at the end.
    rows.push_back({"line added at the start", "// my axe\n" + scene});
    rows.push_back({"line added at the end", scene + "\n// the end"});
    rows.push_back({"line feed added at the end", scene + "\n"});
    rows.push_back({"line feed added to a scene without gem", sceneNoGem + "\n"});
    {
        std::string added = scene;
        added.insert(added.find("camera"), "#declare Extra = 1;\n");
        rows.push_back({"line added in the middle", added});
    }
    rows.push_back({"cut short", scene.substr(0, scene.size() - 1)});
    rows.push_back({"empty", ""});
    rows.push_back({"byte-order mark", "\xEF\xBB\xBF" + scene});
    // Line ends Torvek does not write: CR alone, and CR LF in some lines only.
    {
        std::string cr = scene;
        for (char& c : cr)
            if (c == '\n') c = '\r';
        rows.push_back({"CR line ends", cr});
        std::string mixed = scene;
        mixed.insert(mixed.find('\n'), "\r");
        rows.push_back({"CR LF in the first line only", mixed});
        std::string lone = withCrLf(scene);
        lone.insert(lone.size() / 2, "\r");
        rows.push_back({"a lone CR among CR LF", lone});
    }
    // A name that is no UTF-8 (a Latin-1 file): Torvek writes the names
    // as the window holds them, in UTF-8.
    {
        AxeDesign latin = design;
        latin.bladeTexture =
            "R\xFC"
            "be";
        rows.push_back({"name in Latin-1", sceneOf(latin)});
    }
    rows.push_back({"another program's scene",
                    "#include \"colors.inc\"\n"
                    "camera { location <0, 2, -3> look_at <0, 1, 2> }\n"
                    "sphere { <0, 1, 2>, 2 texture { pigment { color Yellow } } }\n"
                    "light_source { <2, 4, -3> color White }\n"});
    {
        // Torvek's own first lines, then something else.
        const std::string head = scene.substr(0, scene.find("camera"));
        rows.push_back(
            {"Torvek's includes and another program's rest", head + "sphere { <0, 1, 2>, 2 }\n"});
    }

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.name == "haft name changed") {
            // The haft name stands once, so this is the scene of another
            // design, and reads as that one.
            AxeDesign other = design;
            other.haftTexture = " T_Wood8 ";
            EXPECT_EQ(designOfScene(row.text), other);
            continue;
        }
        EXPECT_EQ(designOfScene(row.text), std::nullopt);
    }
}

}  // namespace
}  // namespace torvek
