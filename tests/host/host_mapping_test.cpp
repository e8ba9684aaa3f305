/*
 * Checks the pure functions between the commands' Windows-style arguments and Qt: style numbers to
 * a message-box layout, filter strings to entries and Qt name filters, and a text to its first
 * line end. No widget is opened. Each group is a table of cases fed to one or two parameterized
 * tests, and the case names become the test names.
 */
#include "host/HostMapping.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/interface/HostServices.h"

namespace torvek {
namespace {

// Windows' message-box buttons, icons and default buttons, as documented for
// MessageBox (MB_OK 0 ... MB_RETRYCANCEL 5, MB_ICONHAND 0x10 ... MB_ICONASTERISK
// 0x40, MB_DEFBUTTON2 0x100, MB_DEFBUTTON3 0x200) and the answers IDOK 1 ...
// IDNO 7. Written out here as numbers, not taken from the code's constants.
struct StyleCase {
    const char* name;
    int style;
    // The layout lists the answers in button order, the icon, the default button's answer and the
    // answer Escape gives, where 0 means that Escape does nothing.
    MessageBoxLayout expected;
};

void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxLayoutTest : public ::testing::TestWithParam<StyleCase> {};

// A style is a sum of independent parts. 276 is 4 + 16 + 256: Yes and No (6, 7), the stop icon,
// the second button as default, so Enter answers 7, and so does Escape. 3 + 32 + 512 makes the
// third of 6, 7, 2 the default, which is 2. A default past the last button falls back to the
// first, as 0 + 512 shows.
TEST_P(MessageBoxLayoutTest, MapsTheWindowsStyleNumber) {
    EXPECT_EQ(messageBoxLayout(GetParam().style), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Styles, MessageBoxLayoutTest, ::testing::Values(
    StyleCase{"OkOnly", 0, {{1}, MessageIcon::None, 1, 1}},
    StyleCase{"OkCancel", 1, {{1, 2}, MessageIcon::None, 1, 2}},
    StyleCase{"AbortRetryIgnoreHasNoEscape", 2, {{3, 4, 5}, MessageIcon::None, 3, 0}},
    StyleCase{"YesNoCancel", 3, {{6, 7, 2}, MessageIcon::None, 6, 2}},
    StyleCase{"YesNoEscapeAnswersNo", 4, {{6, 7}, MessageIcon::None, 6, 7}},
    StyleCase{"RetryCancel", 5, {{4, 2}, MessageIcon::None, 4, 2}},
    StyleCase{"UnknownButtonsGiveOk", 6, {{1}, MessageIcon::None, 1, 1}},
    StyleCase{"StopIcon", 16, {{1}, MessageIcon::Stop, 1, 1}},
    StyleCase{"QuestionIcon", 32, {{1}, MessageIcon::Question, 1, 1}},
    StyleCase{"ExclamationIcon", 48, {{1}, MessageIcon::Warning, 1, 1}},
    StyleCase{"InformationIcon", 64, {{1}, MessageIcon::Information, 1, 1}},
    StyleCase{"UnknownIconGivesNone", 0x50, {{1}, MessageIcon::None, 1, 1}},
    StyleCase{"SaveQuestion276", 276, {{6, 7}, MessageIcon::Stop, 7, 7}},
    StyleCase{"YesNoDefaultFirst", 4 + 16, {{6, 7}, MessageIcon::Stop, 6, 7}},
    StyleCase{"YesNoCancelDefaultThird", 3 + 32 + 512, {{6, 7, 2}, MessageIcon::Question, 2, 2}},
    StyleCase{"AbortRetryIgnoreDefaultSecond", 2 + 48 + 256, {{3, 4, 5}, MessageIcon::Warning, 4, 0}},
    StyleCase{"DefaultBeyondTheButtonsIsTheFirst", 0 + 512, {{1}, MessageIcon::None, 1, 1}},
    StyleCase{"DefaultButton4IsTheFirst", 1 + 768, {{1, 2}, MessageIcon::None, 1, 2}},
    StyleCase{"ModalityBitsIgnored", 4 + 64 + 0x1000 + 0x40000, {{6, 7}, MessageIcon::Information, 6, 7}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct FilterCase {
    const char* name;
    // Descriptions and patterns take turns between bars. "Text|*.txt|Lonely" loses its last part,
    // which has no pattern, but "Anything|" stays an entry, because its bar is there and just the
    // pattern is empty.
    const char* filter;
    std::vector<FilterEntry> entries;
    // Same order as entries, since both are built from one parse.
    std::vector<std::string> qtFilters;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, ParsesTheEntriesInOrder) {
    EXPECT_EQ(parseFilter(GetParam().filter), GetParam().entries);
}

// Qt reads the patterns from the parentheses at the end of a name filter. They are therefore added
// even where the description seems to have them: "POVray (*.pov)" becomes "POVray (*.pov)
// (*.pov)", and the odd "POVray(*.pov", which never closes its own, still gets a pair Qt can read.
TEST_P(FilterTest, GivesQtNameFiltersWhosePatternsQtFinds) {
    std::vector<std::string> qt;
    for (const auto& e : parseFilter(GetParam().filter)) qt.push_back(qtNameFilter(e));
    EXPECT_EQ(qt, GetParam().qtFilters);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Filters, FilterTest, ::testing::Values(
    FilterCase{"OpenCommandOddDescription", "POVray(*.pov|*.pov",
               {{"POVray(*.pov", {"*.pov"}}},
               {"POVray(*.pov (*.pov)"}},
    FilterCase{"SaveCommand", "POVray (*.pov)|*.pov",
               {{"POVray (*.pov)", {"*.pov"}}},
               {"POVray (*.pov) (*.pov)"}},
    FilterCase{"RenderCommandTwoEntriesInOrder", "POVray (*.pov)|*.pov|Text(*.txt)|*.txt",
               {{"POVray (*.pov)", {"*.pov"}}, {"Text(*.txt)", {"*.txt"}}},
               {"POVray (*.pov) (*.pov)", "Text(*.txt) (*.txt)"}},
    FilterCase{"SeveralPatternsBySemicolon", "Scenes|*.pov; *.inc",
               {{"Scenes", {"*.pov", "*.inc"}}},
               {"Scenes (*.pov *.inc)"}},
    FilterCase{"StarDotStarIsEveryFile", "All files|*.*",
               {{"All files", {"*"}}},
               {"All files (*)"}},
    FilterCase{"TrailingBarDropped", "Text|*.txt|",
               {{"Text", {"*.txt"}}},
               {"Text (*.txt)"}},
    FilterCase{"DescriptionWithoutPatternDropped", "Text|*.txt|Lonely",
               {{"Text", {"*.txt"}}},
               {"Text (*.txt)"}},
    FilterCase{"EmptyPatternMeansEveryFile", "Anything|",
               {{"Anything", {}}},
               {"Anything (*)"}},
    FilterCase{"EmptyDescriptionShowsThePattern", "|*.pov",
               {{"", {"*.pov"}}},
               {"*.pov (*.pov)"}},
    FilterCase{"EmptyFilter", "", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct LineEndCase {
    const char* name;
    const char* text;
    // A text without a line end, the empty one included, gives Lf.
    LineEnd expected;
};

void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class LineEndTest : public ::testing::TestWithParam<LineEndCase> {};

// Only the first line end counts: "a\nb\r\n" is Lf although a CrLf follows. A \r is CrLf if \n
// comes right after it and Cr otherwise, also as the last character of the text.
TEST_P(LineEndTest, FindsTheFirstLineEnd) {
    EXPECT_EQ(firstLineEnd(GetParam().text), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, LineEndTest, ::testing::Values(
    LineEndCase{"None", "one line", LineEnd::Lf},
    LineEndCase{"Empty", "", LineEnd::Lf},
    LineEndCase{"Lf", "a\nb\r\n", LineEnd::Lf},
    LineEndCase{"CrLf", "a\r\nb\n", LineEnd::CrLf},
    LineEndCase{"Cr", "a\rb\r\n", LineEnd::Cr},
    LineEndCase{"CrAtTheEnd", "a\r", LineEnd::Cr}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace torvek
