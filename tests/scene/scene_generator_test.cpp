/*
 * Pins the text that SceneGenerator composes for the four combinations of single or double blade
 * with and without gem. Default designs are compared byte for byte with golden files, while
 * designs with distinctive marker names show where each value lands and how the sections join.
 * Further tests derive one scene from another by cutting sections out, which shows that a choice
 * changes its own sections and nothing else. The rest cover a design without a blade type,
 * repeated calls and values that resemble words of the fixed text.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

#include "scene/SceneGenerator.h"
#include "scene/SceneSection.h"
#include "tests/scene/scene_test_support.h"

namespace torvek {
namespace {

using testing::emptyValues;
using testing::lineFeeds;
using testing::occurrences;

// Binary mode keeps line endings as stored, which the byte and size comparisons rely on. A file
// that cannot be opened records a failure and yields an empty string; EXPECT is used because
// ASSERT cannot return from a function with a result.
std::string readGolden(const std::string& fileName) {
    std::ifstream in(std::string(TORVEK_SCENE_GOLDEN_DIR) + "/" + fileName, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << fileName;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

AxeDesign initialDesign(BladeType bladeType, bool gemOnTop) {
    AxeDesign design;
    design.bladeType = bladeType;
    design.gemOnTop = gemOnTop;
    return design;
}

// A design with names that occur nowhere in the fixed text.
AxeDesign markedDesign(BladeType bladeType, bool gemOnTop) {
    AxeDesign design;
    design.bladeType = bladeType;
    design.gemOnTop = gemOnTop;
    design.backColor = "Back_Colour_X";
    design.bladeTexture = "Blade_Texture_X";
    // The blanks belong to the value. In the scene the closing one sits next to a blank of the
    // fixed text, which is why the seam test expects two before "rotate".
    design.haftTexture = " Haft_Texture_X ";
    design.gemTexture = "Gem_Texture_X";
    return design;
}

struct Variant {
    const char* name;
    BladeType bladeType;
    bool gemOnTop;
    const char* goldenFile;
    // Exceeds fixedChars by the length of the default names: "Black" 5, "Chrome_Metal" twice 24,
    // "T_Wood1" 7 and, with the gem, "Ruby" 4. That makes 40, as in 3350 - 3310, or 36 without the
    // gem, as in 1685 - 1649.
    std::size_t initialChars;  // with the initial design
    std::size_t lineFeeds;
    std::size_t fixedChars;  // with every name empty
};

const Variant kVariants[] = {
    {"SingleWithGem", BladeType::Single, true, "single_gem.pov", 3350, 178, 3310},
    {"SingleWithoutGem", BladeType::Single, false, "single_nogem.pov", 1685, 98, 1649},
    {"DoubleWithGem", BladeType::Double, true, "double_gem.pov", 3236, 171, 3196},
    {"DoubleWithoutGem", BladeType::Double, false, "double_nogem.pov", 1571, 91, 1535},
};

void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

class VariantTest : public ::testing::TestWithParam<Variant> {};

TEST_P(VariantTest, InitialDesignGivesTheExpectedSceneByteForByte) {
    const std::string golden = readGolden(GetParam().goldenFile);
    // The expected file itself must have the known size, or it proves nothing.
    ASSERT_EQ(golden.size(), GetParam().initialChars);
    ASSERT_EQ(lineFeeds(golden), GetParam().lineFeeds);

    const std::optional<std::string> scene =
        SceneGenerator::composeScene(initialDesign(GetParam().bladeType, GetParam().gemOnTop));
    ASSERT_TRUE(scene.has_value());
    EXPECT_EQ(*scene, golden);
}

TEST_P(VariantTest, SizeIsFixedTextPlusTheValues) {
    EXPECT_EQ(SceneGenerator::composeScene(emptyValues(GetParam().bladeType, GetParam().gemOnTop))
                  ->size(),
              GetParam().fixedChars);

    // A very long blade name would expose a length limit or a truncated copy.
    AxeDesign design = markedDesign(GetParam().bladeType, GetParam().gemOnTop);
    design.bladeTexture = std::string(50000, 'b');
    const std::string scene = *SceneGenerator::composeScene(design);
    // The blade texture counts twice because the scene uses it in two places, and the gem texture
    // only when the gem is there. For a single blade with gem this is 13 + 100000 + 16 + 13 =
    // 100042, so the scene has 103352 characters.
    const std::size_t values = design.backColor.size() + 2 * design.bladeTexture.size() +
                               design.haftTexture.size() +
                               (design.gemOnTop ? design.gemTexture.size() : 0);
    EXPECT_EQ(scene.size(), GetParam().fixedChars + values);
    EXPECT_EQ(lineFeeds(scene), GetParam().lineFeeds);
}

TEST_P(VariantTest, SeamsJoinTheSectionsAsWritten) {
    const AxeDesign design = markedDesign(GetParam().bladeType, GetParam().gemOnTop);
    const std::string scene = *SceneGenerator::composeScene(design);

    EXPECT_EQ(scene.find("// ==== Standard POV-Ray Includes ==== \n"), 0u);
    EXPECT_EQ(occurrences(scene,
                          "  translate <0.0 , 3.0 ,0>\n}\n"
                          "//This union makes the enitire blade\n"),
              1u);
    // The two uses of the blade texture differ in spelling, "texture {" here and "texture{" in the
    // next check, so each search matches just its own place.
    EXPECT_EQ(occurrences(scene, "\ntexture {" + design.bladeTexture + "}}//This is the haft\n"),
              1u);
    EXPECT_EQ(occurrences(scene, "texture{" + design.bladeTexture + "}}\n"), 1u);
    if (GetParam().gemOnTop) {
        EXPECT_TRUE(
            scene.ends_with(" rotate 80*x}}\n\nobject {GEM\ntexture {Gem_Texture_X}\n"
                            "finish {ambient 1}\nscale <.6,1,.6>\ntranslate .4*y}"));
    } else {
        EXPECT_TRUE(scene.ends_with("texture { Haft_Texture_X  rotate 80*x}}\n\n"));
    }
    EXPECT_EQ(scene.find('\r'), std::string::npos);
    EXPECT_EQ(scene.find('\t'), std::string::npos);
}

TEST_P(VariantTest, GemTextureAppearsOnlyWithTheGem) {
    for (const char* gem : {"Ruby", "Gem_Texture_X", "Amethyst {x}"}) {
        AxeDesign design = markedDesign(GetParam().bladeType, GetParam().gemOnTop);
        design.gemTexture = gem;
        const std::string scene = *SceneGenerator::composeScene(design);
        // Including the "finish" line ties the match to the gem object. The name with braces must
        // come through unchanged, without quoting or escaping.
        EXPECT_EQ(occurrences(scene, std::string("texture {") + gem + "}\nfinish"),
                  GetParam().gemOnTop ? 1u : 0u);
        if (!GetParam().gemOnTop) {
            EXPECT_EQ(occurrences(scene, gem), 0u) << gem;
            EXPECT_EQ(occurrences(scene, "GEM"), 0u);
        }
    }
}

TEST_P(VariantTest, NoBladeTypeGivesNoText) {
    EXPECT_EQ(SceneGenerator::composeScene(initialDesign(BladeType::None, GetParam().gemOnTop)),
              std::nullopt);
    EXPECT_EQ(SceneGenerator::composeScene(markedDesign(BladeType::None, GetParam().gemOnTop)),
              std::nullopt);
}

// GoogleTest expands the suite when it initialises, so VariantTest cases defined further down,
// such as KeepsNoStateBetweenCalls, also run for these four variants. The generated names must be
// unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Variants, VariantTest, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             return std::string(info.param.name);
                         });

// Cuts the one occurrence of `section` out of `scene`, leaving a mark.
std::string withoutSection(std::string scene, const std::string& section) {
    // A count other than one fails the test but does not stop it, so the search below still guards
    // against a missing section and then returns the scene uncut. The mark keeps the position:
    // scenes cut at different places do not compare equal.
    EXPECT_EQ(occurrences(scene, section), 1u);
    const std::size_t at = scene.find(section);
    if (at != std::string::npos) scene.replace(at, section.size(), "<cut>");
    return scene;
}

class GemChoiceTest : public ::testing::TestWithParam<bool> {};

// Both designs carry the same names, so once each has lost its own cutouts the remaining text must
// match exactly, mark included.
TEST_P(GemChoiceTest, BladeTypeChangesOnlyTheCutouts) {
    const AxeDesign single = markedDesign(BladeType::Single, GetParam());
    const AxeDesign twin = markedDesign(BladeType::Double, GetParam());
    EXPECT_EQ(withoutSection(*SceneGenerator::composeScene(single),
                             sectionText(SceneSection::SingleBladeCutouts, single)),
              withoutSection(*SceneGenerator::composeScene(twin),
                             sectionText(SceneSection::DoubleBladeCutouts, twin)));
}

INSTANTIATE_TEST_SUITE_P(Gem, GemChoiceTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithGem" : "WithoutGem");
                         });

}  // namespace

// Stands outside the unnamed namespace so that GoogleTest can find it through the namespace of
// BladeType. Two names are enough, as the suite below passes only Single and Double.
void PrintTo(BladeType bladeType, std::ostream* out) {
    *out << (bladeType == BladeType::Single ? "Single" : "Double");
}

namespace {

class BladeChoiceTest : public ::testing::TestWithParam<BladeType> {};

TEST_P(BladeChoiceTest, GemChoiceAddsTheDeclarationAndTheObject) {
    const AxeDesign withGem = markedDesign(GetParam(), true);
    const std::string gemScene = *SceneGenerator::composeScene(withGem);
    const std::string gemObject = sectionText(SceneSection::GemObject, withGem);
    // Must stop the test on failure: the next step removes the object by length from the end, and
    // with a different ending it would cut unrelated text or let the subtraction wrap.
    ASSERT_TRUE(gemScene.ends_with(gemObject));

    const std::string rest = withoutSection(gemScene.substr(0, gemScene.size() - gemObject.size()),
                                            sectionText(SceneSection::GemDeclaration, withGem));
    // Without the gem the lights follow the camera at once.
    std::string plain = *SceneGenerator::composeScene(markedDesign(GetParam(), false));
    // Puts the mark where the gem declaration was cut from the other scene, just before the first
    // light. If no light were found, insert would throw and fail the test.
    plain.insert(plain.find("light_source"), "<cut>");
    EXPECT_EQ(rest, plain);
}

INSTANTIATE_TEST_SUITE_P(Blade, BladeChoiceTest,
                         ::testing::Values(BladeType::Single, BladeType::Double),
                         [](const ::testing::TestParamInfo<BladeType>& info) {
                             return std::string(info.param == BladeType::Single ? "Single"
                                                                                : "Double");
                         });

// Each scene comes from its own design alone, whatever was composed before:
// designs of the same variant one after the other, a long value between
// short ones, and no blade type between two scenes. A scene kept per variant
// would hand back the design before; text kept from an earlier call would
// show up in a later one.
TEST_P(VariantTest, KeepsNoStateBetweenCalls) {
    const Variant& v = GetParam();
    const AxeDesign marked = markedDesign(v.bladeType, v.gemOnTop);
    AxeDesign other = marked;
    other.bladeTexture = std::string(10000, 'z');
    other.backColor = "Other_Back";

    const std::optional<std::string> first = SceneGenerator::composeScene(marked);
    ASSERT_TRUE(first);
    const std::size_t blades = occurrences(*first, marked.bladeTexture);
    const std::size_t backs = occurrences(*first, marked.backColor);
    // With zero counts the comparisons below would hold without proving anything.
    ASSERT_GT(blades, 0u);
    ASSERT_GT(backs, 0u);

    const std::optional<std::string> second = SceneGenerator::composeScene(other);
    ASSERT_TRUE(second);
    EXPECT_EQ(occurrences(*second, other.bladeTexture), blades);
    EXPECT_EQ(occurrences(*second, other.backColor), backs);
    EXPECT_EQ(occurrences(*second, marked.bladeTexture), 0u);
    EXPECT_EQ(occurrences(*second, marked.backColor), 0u);
    // Blade names grow from 15 to 10000 characters and back names shrink from 13 to 10. With two
    // blade uses and one back use, the second scene is 2 * 9985 + 10 - 13 = 19967 longer. The back
    // lengths are added and subtracted separately because their difference is negative and size_t
    // is unsigned.
    EXPECT_EQ(second->size(),
              first->size() + blades * (other.bladeTexture.size() - marked.bladeTexture.size()) +
                  backs * other.backColor.size() - backs * marked.backColor.size());

    EXPECT_EQ(SceneGenerator::composeScene(initialDesign(BladeType::None, v.gemOnTop)),
              std::nullopt);
    EXPECT_EQ(SceneGenerator::composeScene(initialDesign(v.bladeType, v.gemOnTop)),
              readGolden(v.goldenFile));
    // Repeats the first design after a long one, a refused one and the default one; the result
    // must equal the first scene in full.
    EXPECT_EQ(SceneGenerator::composeScene(marked), first);
}

TEST(SceneGenerator, FacetsNamesInValuesGoInUntouched) {
    AxeDesign design = markedDesign(BladeType::Double, true);
    design.gemTexture = "facets";
    design.bladeTexture = "Facets";
    const std::string scene = *SceneGenerator::composeScene(design);
    EXPECT_EQ(occurrences(scene, "texture {facets}\n"), 1u);
    EXPECT_EQ(occurrences(scene, "facets"), 1u);
    // Three come from the fixed text and two from the blade texture. The search is case-sensitive,
    // so the gem's "facets" is not among them, and a replacement that ran over inserted values
    // would upset these counts.
    EXPECT_EQ(occurrences(scene, "Facets"), 3u + 2u);
}

}  // namespace
}  // namespace torvek
