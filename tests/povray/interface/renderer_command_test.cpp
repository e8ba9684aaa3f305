/*
 * Checks that a scene path put into a renderer command line comes back unchanged, and that other
 * lines give no path. The first group of cases sends each path through rendererCommandLine,
 * compares the line with a literal prefix, then feeds it to rendererScenePath. The second group
 * gives rendererScenePath lines that differ from that form in one way or another and expects
 * nullopt.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "povray/interface/RendererCommand.h"

namespace torvek {
namespace {

// Written out here rather than taken from the header.
const std::string kProgramAndSwitch =
    "\"C:\\Program Files\\POV-Ray for Windows\\BIN\\PVENGINE.EXE\" /RENDER ";

struct LineCase {
    const char* name;
    std::string scenePath;
};

class RendererLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(RendererLineTest, QuotesTheSceneAndGivesItBackWhole) {
    const std::string& path = GetParam().scenePath;
    const std::string line = rendererCommandLine(path);
    // The path goes between the quotes as it is, with nothing escaped: C:\axe.pov ends the line as
    // "C:\axe.pov" with its quotes.
    EXPECT_EQ(line, kProgramAndSwitch + '"' + path + '"');
    EXPECT_EQ(rendererScenePath(line), path);
}

// Quotes inside a path are not doubled or escaped, so reading back has to take the line's last
// quote as the closing one. With EndsInAQuote the line ends in two quotes, and the first of them
// belongs to the path.
INSTANTIATE_TEST_SUITE_P(
    Paths, RendererLineTest,
    ::testing::Values(LineCase{"Plain", "C:\\axe.pov"},
                      LineCase{"Blanks", "C:\\my scenes\\axe one.pov"},
                      LineCase{"TwoBlanksAndATrailingOne", "C:\\a  b\\axe .pov"},
                      LineCase{"NonAscii", "C:\\Sc\xc3\xa8nes\\\xe6\x97\xa5\xe6\x9c\xac.pov"},
                      LineCase{"LeadingDash", "-W1 +O.pov"},
                      // POSIX names may hold quotes; the line still gives them back.
                      LineCase{"QuotesInside", "/home/ann/\"x\" \"y\".pov"},
                      LineCase{"EndsInAQuote", "/home/ann/x\""},
                      LineCase{"Long", "C:\\" + std::string(600, 'a') + ".pov"}),
    [](const auto& info) { return std::string{info.param.name}; });

struct NotALineCase {
    const char* name;
    std::string line;
};

class NotARendererLineTest : public ::testing::TestWithParam<NotALineCase> {};

TEST_P(NotARendererLineTest, GivesNoScenePath) {
    EXPECT_EQ(rendererScenePath(GetParam().line), std::nullopt);
}

// In OnlyTheSwitch a single quote follows the switch, and it may not serve as both the opening and
// the closing one. EmptyScene has both quotes but no path between them, which counts as no scene
// either.
INSTANTIATE_TEST_SUITE_P(
    Lines, NotARendererLineTest,
    ::testing::Values(
        NotALineCase{"Empty", ""},
        NotALineCase{
            "Unquoted",
            "C:\\Program Files\\POV-Ray for Windows\\BIN\\PVENGINE.EXE /RENDER C:\\axe.pov"},
        NotALineCase{"SceneUnquoted", kProgramAndSwitch + "C:\\axe.pov"},
        NotALineCase{"NoClosingQuote", kProgramAndSwitch + "\"C:\\axe.pov"},
        NotALineCase{"SomethingAfterTheScene", kProgramAndSwitch + "\"C:\\axe.pov\" /EXIT"},
        NotALineCase{"EmptyScene", kProgramAndSwitch + "\"\""},
        NotALineCase{"OnlyTheSwitch", kProgramAndSwitch + "\""},
        NotALineCase{"NoSwitch",
                     "\"C:\\Program Files\\POV-Ray for Windows\\BIN\\PVENGINE.EXE\" \"C:\\a.pov\""},
        NotALineCase{"AnotherProgram", "notepad.exe \"C:\\axe.pov\""}),
    [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace torvek
