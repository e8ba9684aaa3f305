/*
 * Checks the names offered for blade, back, haft and gem against lists spelled out by hand, so a
 * name added, dropped, respelled or moved in the library fails a test. Each table row pairs the
 * library's accessor with the matching local list through function pointers, and the parameterised
 * tests run once per row. The plain tests pin the repeated blade entry and tie the names in a
 * default AxeDesign to their places in the lists, with entries counted from 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scene/AxeDesign.h"
#include "scene/ChoiceLists.h"

namespace torvek {
namespace {

// Copies the views into owning strings, so both sides of the list comparison have the same type
// and a mismatch prints as readable text.
std::vector<std::string> toStrings(std::span<const std::string_view> list) {
    return {list.begin(), list.end()};
}

// The offered names, written out here apart from the library's tables.
std::vector<std::string> expectedBladeTextures() {
    return {"NBglass",          "NBoldglass",    "NBwinebottle",
            "NBbeerbottle",     "Ruby_Glass",    "Dark_Green_Glass",
            "Yellow_Glass",     "Orange_Glass",  "Vicks_Bottle_Glass",
            "Soft_Silver",      "New_Penny",     "Tinny_Brass",
            "Gold_Nugget",      "Aluminum",      "Bright_Bronze",
            "Lightening1",      "Lightening2",   "Brushed_Aluminum",
            "Starfield",        "Shadow_Clouds", "Brass_Metal",
            "Bronze_Metal",     "Gold_Metal",    "Silver_Metal",
            "Copper_Metal",     "Chrome_Metal",  "Polished_Chrome",
            "Polished_Brass",   "New_Brass",     "Spun_Brass",
            "Brushed_Aluminum", "Silver1",       "Silver2",
            "Silver3",          "Brass_Valley",  "Rust",
            "Rusty_Iron"};
}

std::vector<std::string> expectedBackColors() {
    return {"White", "Black", "Blue", "Green", "Yellow", "Red", "Orange", "Silver", "Gold"};
}

// " T_Wood1 " to " T_Wood34 ", a blank on each side.
std::vector<std::string> expectedHaftTextures() {
    std::vector<std::string> names;
    for (int n = 1; n <= 34; ++n) names.push_back(" T_Wood" + std::to_string(n) + " ");
    return names;
}

std::vector<std::string> expectedGemTextures() {
    return {
        "WhiteOpal",  "BlackOpal",  "FireOpal", "Diamond",     "Peridot",           "Amethyst",
        "Garnet",     "Ruby",       "Topaz",    "BlueTopaz",   "CreamPearl",        "PinkPearl",
        "WhitePearl", "BlackPearl", "Obsidian", "PaleEmerald", "MalachitePolished", "Malachite"};
}

struct ListCase {
    const char* name;
    std::span<const std::string_view> (*list)();
    std::vector<std::string> (*expected)();
    // A literal count, kept apart from `expected`, so a slip in the handwritten list is caught
    // before the library is compared with it.
    std::size_t size;
};

// Lets a failing case print its list name; GoogleTest would otherwise dump the bytes of the row.
void PrintTo(const ListCase& row, std::ostream* out) { *out << row.name; }

class ChoiceListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ChoiceListTest, OffersExactlyTheseNamesInThisOrder) {
    const std::vector<std::string> expected = GetParam().expected();
    ASSERT_EQ(expected.size(), GetParam().size);
    EXPECT_EQ(toStrings(GetParam().list()), expected);
}

TEST_P(ChoiceListTest, NamesArePrintableAscii) {
    for (std::string_view name : GetParam().list()) {
        EXPECT_FALSE(name.empty());
        for (char c : name) {
            // The lower bound admits the blank, which the padded haft names need. Bytes above 0x7E
            // fail whether char is signed or not: as negative values they miss the first bound, as
            // large ones the second.
            EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "in \"" << name << "\"";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ChoiceListTest,
    ::testing::Values(
        ListCase{"BladeTextures", &ChoiceLists::bladeTextures, &expectedBladeTextures, 37},
        ListCase{"BackColors", &ChoiceLists::backColors, &expectedBackColors, 9},
        ListCase{"HaftTextures", &ChoiceLists::haftTextures, &expectedHaftTextures, 34},
        ListCase{"GemTextures", &ChoiceLists::gemTextures, &expectedGemTextures, 18}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(ChoiceLists, BrushedAluminumIsOfferedTwiceAsEntries18And31) {
    const auto blades = ChoiceLists::bladeTextures();
    std::vector<std::size_t> entries;
    for (std::size_t i = 0; i < blades.size(); ++i) {
        if (blades[i] == "Brushed_Aluminum") entries.push_back(i + 1);
    }
    EXPECT_EQ(entries, (std::vector<std::size_t>{18, 31}));
}

// Gives the place counted from 1, which leaves 0 free to mean absent. A repeated name yields its
// first place, so "Brushed_Aluminum" would give 18, not 31.
std::size_t entryOf(std::span<const std::string_view> list, std::string_view name) {
    const auto it = std::find(list.begin(), list.end(), name);
    return it == list.end() ? 0 : static_cast<std::size_t>(it - list.begin()) + 1;
}

TEST(ChoiceLists, InitialDesignNamesAreOfferedExceptTheUnpaddedHaft) {
    const AxeDesign initial;
    EXPECT_EQ(entryOf(ChoiceLists::bladeTextures(), initial.bladeTexture), 26u);
    EXPECT_EQ(entryOf(ChoiceLists::backColors(), initial.backColor), 2u);
    EXPECT_EQ(entryOf(ChoiceLists::gemTextures(), initial.gemTexture), 8u);
    EXPECT_EQ(entryOf(ChoiceLists::haftTextures(), initial.haftTexture), 0u);
    // The haft list holds " T_Wood1 " with its blanks and the comparison is exact, so the default
    // "T_Wood1" is found only once padded.
    EXPECT_EQ(entryOf(ChoiceLists::haftTextures(), " " + initial.haftTexture + " "), 1u);
}

TEST(AxeDesign, DefaultIsTheWindowsInitialState) {
    const AxeDesign initial;
    EXPECT_EQ(initial.bladeType, BladeType::None);
    EXPECT_FALSE(initial.gemOnTop);
    EXPECT_EQ(initial.bladeTexture, "Chrome_Metal");
    EXPECT_EQ(initial.backColor, "Black");
    EXPECT_EQ(initial.haftTexture, "T_Wood1");
    EXPECT_EQ(initial.gemTexture, "Ruby");
}

}  // namespace
}  // namespace torvek
