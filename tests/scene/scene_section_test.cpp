/*
 * Pins down the exact text that sectionText returns for the scene sections, without running a
 * renderer. Three tables drive parameterised tests: the size of each section when the design
 * values are empty, single lines of fixed text, and design values with the line they must produce.
 * Each row asks sectionText for one section and then counts or splits the result with the shared
 * helpers. A value may add just its own bytes to the fixed text and no line feed. Adding or
 * removing a line in a section therefore means updating its size row and the line numbers after
 * that point in the other two tables.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "scene/SceneSection.h"
#include "tests/scene/scene_test_support.h"

namespace torvek {
namespace {

using testing::emptyValues;
using testing::lineFeeds;
using testing::occurrences;
using testing::splitLines;

// What each section holds when every design value is empty.
struct SectionSize {
    const char* name;
    SceneSection section;
    std::size_t lines;
    // Equal to lines when the section ends with a line feed, one less when its last line is left
    // open, as in BladeCollar (4 lines, 3 feeds) and GemObject (5 and 4).
    std::size_t lineFeeds;
    // Counted in bytes with the line feeds included, since it is compared with text.size().
    std::size_t fixedChars;
    std::string AxeDesign::*value;  // the one value it takes, or nullptr
};

const SectionSize kSectionSizes[] = {
    {"IncludesAndBackground", SceneSection::IncludesAndBackground, 8, 8, 211,
     &AxeDesign::backColor},
    {"Camera", SceneSection::Camera, 8, 8, 115, nullptr},
    {"GemDeclaration", SceneSection::GemDeclaration, 76, 76, 1588, nullptr},
    {"Lights", SceneSection::Lights, 13, 13, 295, nullptr},
    {"BladeBody", SceneSection::BladeBody, 30, 30, 498, nullptr},
    {"DoubleBladeCutouts", SceneSection::DoubleBladeCutouts, 18, 18, 271, &AxeDesign::bladeTexture},
    {"SingleBladeCutouts", SceneSection::SingleBladeCutouts, 25, 25, 385, &AxeDesign::bladeTexture},
    {"BladeCollar", SceneSection::BladeCollar, 4, 3, 39, &AxeDesign::bladeTexture},
    {"Haft", SceneSection::Haft, 11, 11, 106, &AxeDesign::haftTexture},
    {"GemObject", SceneSection::GemObject, 5, 4, 73, &AxeDesign::gemTexture},
};

// GoogleTest finds this through the namespace of the type, so it must stay in the same one;
// without it a failing row would be shown as raw bytes.
void PrintTo(const SectionSize& row, std::ostream* out) { *out << row.name; }

class SectionSizeTest : public ::testing::TestWithParam<SectionSize> {};

TEST_P(SectionSizeTest, FixedTextHasItsLinesLineFeedsAndCharacters) {
    const std::string text = sectionText(GetParam().section, emptyValues());
    EXPECT_EQ(splitLines(text).size(), GetParam().lines);
    EXPECT_EQ(lineFeeds(text), GetParam().lineFeeds);
    EXPECT_EQ(text.size(), GetParam().fixedChars);
}

TEST_P(SectionSizeTest, FixedTextIsPrintableAsciiAndLineFeedsOnly) {
    const std::string text = sectionText(GetParam().section, emptyValues());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The cast keeps the reported code in 0 to 255 where char is signed. EXPECT rather than
        // ASSERT lets the loop go on and report further bad characters too.
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << "code " << int(c) << " at " << i;
    }
    // Only the include lines need quotes; a quote in another section's fixed text fails here.
    if (GetParam().section != SceneSection::IncludesAndBackground) {
        EXPECT_EQ(text.find('"'), std::string::npos);
    }
}

TEST_P(SectionSizeTest, ReadsOnlyItsOwnDesignValue) {
    // The blade type stays Double even for the SingleBladeCutouts row, so a section's text must
    // follow from the section asked for and not from the design's blade type.
    AxeDesign design = emptyValues(BladeType::Double, true);
    // The four markers differ and none is part of another, so a count of one marker can't be
    // raised by a different one.
    design.backColor = "@back@";
    design.bladeTexture = "@blade@";
    design.haftTexture = "@haft@";
    design.gemTexture = "@gem@";
    const std::string text = sectionText(GetParam().section, design);
    // Sections that take no value get an empty string here. It equals none of the markers, so the
    // loop below then expects each of them zero times.
    const std::string own = GetParam().value ? design.*GetParam().value : std::string();
    // For Haft this is 106 + 6 = 112 with "@haft@"; a value put in twice or with extra padding
    // would break the sum.
    EXPECT_EQ(text.size(), GetParam().fixedChars + own.size());
    for (const std::string* value :
         {&design.backColor, &design.bladeTexture, &design.haftTexture, &design.gemTexture}) {
        EXPECT_EQ(occurrences(text, *value), *value == own ? 1u : 0u) << *value;
    }
}

INSTANTIATE_TEST_SUITE_P(Sections, SectionSizeTest, ::testing::ValuesIn(kSectionSizes),
                         [](const ::testing::TestParamInfo<SectionSize>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and they must be unique within the table.
                             return std::string(info.param.name);
                         });

// Lines that are easy to get wrong, with a design whose names differ from
// the fixed texture "Chrome_Metal".
struct FixedLine {
    const char* name;
    SceneSection section;
    std::size_t line;  // counted from 1
    const char* text;
};

const FixedLine kFixedLines[] = {
    {"IncludesLine1EndsInABlank", SceneSection::IncludesAndBackground, 1,
     "// ==== Standard POV-Ray Includes ==== "},
    {"IncludesCommentFollowsTheQuote", SceneSection::IncludesAndBackground, 2,
     "#include \"colors.inc\"// Standard Color definitions"},
    {"IncludesJewelsEndsWithTheQuote", SceneSection::IncludesAndBackground, 5,
     "#include \"jewels.inc\""},
    {"GemUnionDeclaredAsFacets", SceneSection::GemDeclaration, 2, "#declare Facets=union{"},
    {"GemUnionSubtracted", SceneSection::GemDeclaration, 65, "object {Facets}"},
    {"GemUnionSubtractedTurned", SceneSection::GemDeclaration, 66, "object {Facets rotate 15*y}}"},
    {"GemFacet3CornerHasFourBlanks", SceneSection::GemDeclaration, 40,
     "    < 1,  1,  1>  // other corner position <X2 Y2 Z2>"},
    {"GemSphereCentreHasNoBlanks", SceneSection::GemDeclaration, 60,
     "<0, 1, 0> // center of sphere <X Y Z>"},
    {"BladeBodyKeepsItsSpelling", SceneSection::BladeBody, 1,
     "//This union makes the enitire blade"},
    {"DoubleCutoutsKeepTheirFixedTexture", SceneSection::DoubleBladeCutouts, 6,
     "  texture {Chrome_Metal}"},
    {"SingleCutoutsHaveAnEmptyLineThere", SceneSection::SingleBladeCutouts, 6, ""},
    {"CollarCentreHasNoBlanks", SceneSection::BladeCollar, 3, ".5*y,  1.5*y, .3"},
    {"HaftCylinderHasTwoBlanks", SceneSection::Haft, 5, "  -6*y,  1.5*y, .2"},
};

void PrintTo(const FixedLine& row, std::ostream* out) { *out << row.name; }

class FixedLineTest : public ::testing::TestWithParam<FixedLine> {};

TEST_P(FixedLineTest, LineReadsExactly) {
    AxeDesign design;
    design.bladeTexture = "Gold_Metal";
    const std::vector<std::string> lines = splitLines(sectionText(GetParam().section, design));
    // Must be an ASSERT: it ends the test before the index below could run past a section that is
    // too short.
    ASSERT_GE(lines.size(), GetParam().line);
    EXPECT_EQ(lines[GetParam().line - 1], GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Sections, FixedLineTest, ::testing::ValuesIn(kFixedLines),
                         [](const ::testing::TestParamInfo<FixedLine>& info) {
                             return std::string(info.param.name);
                         });

TEST(GemDeclaration, UnionIsNamedSoTheRendererAcceptsIt) {
    // POV-Ray 3.7 reserves "facets" as a keyword.
    const std::string text = sectionText(SceneSection::GemDeclaration, AxeDesign{});
    EXPECT_EQ(occurrences(text, "facets"), 0u);
    EXPECT_EQ(occurrences(text, "Facets"), 3u);
}

// A design value put into its line. Each design starts with every name
// empty, so the section's other lines must stay exactly fixed text.
struct ValueCase {
    const char* name;
    SceneSection section;
    // Has to be the value that the section takes; with another field the expected line would lack
    // the value and the size check would fail.
    std::string AxeDesign::*field;
    std::string value;
    std::size_t line;  // counted from 1
    std::string expected;
};

const std::string kLong(20000, 'w');
// Holds multi-byte UTF-8 characters, 17 bytes in total; the size check counts bytes, not
// characters.
const std::string kUtf8 = "Rub\xC3\xADn \xE2\x9C\xA6 \xE5\xAE\x9D\xE7\x9F\xB3";

// The odd values show that names are not trimmed, escaped or checked: " T_Wood2 " keeps its blanks
// and, with the fixed one before rotate, gives two there. Braces may be unbalanced, and "$1 $$"
// would change if the name were used as a regular expression's replacement text.
const ValueCase kValueCases[] = {
    {"BackColor", SceneSection::IncludesAndBackground, &AxeDesign::backColor, "Black", 7,
     "background {color Black}"},
    {"EmptyBackColor", SceneSection::IncludesAndBackground, &AxeDesign::backColor, "", 7,
     "background {color }"},
    {"InitialHaftGivesOneBlankBeforeRotate", SceneSection::Haft, &AxeDesign::haftTexture, "T_Wood1",
     10, "texture {T_Wood1 rotate 80*x}}"},
    {"PaddedHaftGivesTwoBlanksBeforeRotate", SceneSection::Haft, &AxeDesign::haftTexture,
     " T_Wood2 ", 10, "texture { T_Wood2  rotate 80*x}}"},
    {"EmptyHaft", SceneSection::Haft, &AxeDesign::haftTexture, "", 10, "texture { rotate 80*x}}"},
    {"DoubleCutoutsBladeTexture", SceneSection::DoubleBladeCutouts, &AxeDesign::bladeTexture,
     "Chrome_Metal", 16, "scale <1,1,.25>}texture{Chrome_Metal}}"},
    {"SingleCutoutsBladeTexture", SceneSection::SingleBladeCutouts, &AxeDesign::bladeTexture,
     "Rusty_Iron", 23, "scale <1,1,.25>}texture{Rusty_Iron}}"},
    {"EmptyCutoutsTexture", SceneSection::SingleBladeCutouts, &AxeDesign::bladeTexture, "", 23,
     "scale <1,1,.25>}texture{}}"},
    {"BracesInCutoutsTexture", SceneSection::DoubleBladeCutouts, &AxeDesign::bladeTexture, "}{ x {",
     16, "scale <1,1,.25>}texture{}{ x {}}"},
    {"BracesInCollarTexture", SceneSection::BladeCollar, &AxeDesign::bladeTexture, "{Gold}}", 4,
     "texture {{Gold}}}}"},
    {"UnknownNameWithBlanks", SceneSection::BladeCollar, &AxeDesign::bladeTexture,
     "  not a texture  ", 4, "texture {  not a texture  }}"},
    {"LongCollarTexture", SceneSection::BladeCollar, &AxeDesign::bladeTexture, kLong, 4,
     "texture {" + kLong + "}}"},
    {"Utf8GemTexture", SceneSection::GemObject, &AxeDesign::gemTexture, kUtf8, 2,
     "texture {" + kUtf8 + "}"},
    {"EmptyGemTexture", SceneSection::GemObject, &AxeDesign::gemTexture, "", 2, "texture {}"},
    {"FacetsInGemTextureGoesInUntouched", SceneSection::GemObject, &AxeDesign::gemTexture, "facets",
     2, "texture {facets}"},
    {"FacetsInBackColorGoesInUntouched", SceneSection::IncludesAndBackground, &AxeDesign::backColor,
     "facets union{", 7, "background {color facets union{}"},
    {"DollarSignsGoInUntouched", SceneSection::Haft, &AxeDesign::haftTexture, "$1 $$", 10,
     "texture {$1 $$ rotate 80*x}}"},
};

void PrintTo(const ValueCase& row, std::ostream* out) { *out << row.name; }

class ValueInsertionTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueInsertionTest, ValueGoesInAsGiven) {
    const ValueCase& c = GetParam();
    AxeDesign design = emptyValues();
    design.*c.field = c.value;
    const std::string text = sectionText(c.section, design);
    const std::vector<std::string> lines = splitLines(text);
    ASSERT_GE(lines.size(), c.line);
    EXPECT_EQ(lines[c.line - 1], c.expected);

    const std::string fixed = sectionText(c.section, emptyValues());
    // Catches changes outside the line checked above: " T_Wood2 " must take Haft from 106 to 106 +
    // 9 = 115 bytes.
    EXPECT_EQ(text.size(), fixed.size() + c.value.size());
    // Holds only while no value in the table contains a line feed; such a row would also shift the
    // line numbers.
    EXPECT_EQ(lineFeeds(text), lineFeeds(fixed));
}

INSTANTIATE_TEST_SUITE_P(Values, ValueInsertionTest, ::testing::ValuesIn(kValueCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace torvek
