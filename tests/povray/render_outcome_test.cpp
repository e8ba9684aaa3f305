// What a render's end tells the user, for Linux's povray and for POV-Ray's
// Windows console engine, which ends with 0 even when the scene failed.
#include "RenderOutcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvek {
namespace {

using Stage = RenderOutcome::Stage;
using Picture = RenderOutcome::Picture;

// The engine's own words on a misspelt texture, with its CRLF line ends.
const std::string kTypoLog =
    "Parser Options\r\n  Input file: ./axe.pov\r\n"
    "File 'axe.pov' line 6: Parse Error: No matching } in 'texture', undeclared\r\n"
    " identifier 'Chrome_Metl' found instead\r\n"
    "Fatal error in parser: Cannot parse input.\r\nRender failed\r\n";
// What the failure lines must hold for kTypoLog: the message that the log breaks after
// "undeclared" is joined with one blank, and the bare 'axe.pov' has become the scene's full path.
const std::string kTypoLine =
    "File 'C:/my scenes/axe.pov' line 6: Parse Error: No matching } in 'texture', undeclared "
    "identifier 'Chrome_Metl' found instead";

// Only the name handed to the engine varies. The user's scene stays C:/my scenes/axe.pov, so a row
// with another povrayName still expects kTypoLine with that path.
RenderedScene scene(const std::string& povrayName = "./axe.pov") {
    return {"C:/my scenes/axe.pov", povrayName, "C:/my scenes/axe.png", "C:/my scenes", false};
}

// Sets the stage to Ran, which a default-constructed outcome lacks; the last test relies on that
// difference.
RenderOutcome ran(long long exitCode, Picture picture, bool statusTellsFailure) {
    RenderOutcome outcome;
    outcome.stage = Stage::Ran;
    outcome.exitCode = exitCode;
    outcome.picture = picture;
    outcome.statusTellsFailure = statusTellsFailure;
    return outcome;
}

struct Case {
    const char* name;
    RenderOutcome outcome;
    std::string povrayName;
    std::string log;
    // Compared whole, so order and count matter; empty means the render counts as a success.
    std::vector<std::string> lines;
    // The scene line named by the first error, 6 for kTypoLog, or 0 when the log names none.
    int line;
};

class RenderOutcomeTest : public ::testing::TestWithParam<Case> {};

TEST_P(RenderOutcomeTest, TellsWhatWentWrong) {
    const Case& c = GetParam();
    // No row expects -1, so a call that leaves the line unset fails even where 0 is expected.
    int line = -1;
    EXPECT_EQ(renderFailureLines(c.outcome, scene(c.povrayName), c.log, line), c.lines);
    EXPECT_EQ(line, c.line);
}

// Must stay below kTypoLog and kTypoLine, since its initializer reads both and globals of one file
// are initialized in order of definition. The replace calls search for "axe.pov' line" to pass
// over the earlier "./axe.pov" of the Input file line, then swap just the 7 characters of
// "axe.pov". In povray_success the log holds an error on purpose: status 0 must outweigh it.
const std::vector<Case> kCases = {
    {"engine_parse_error_exits_with_zero", ran(0, Picture::Discarded, false), "./axe.pov", kTypoLog,
     {kTypoLine, "Fatal error in parser: Cannot parse input."}, 6},
    // A name the engine could not take is rendered from a copy of Torvek's.
    {"engine_scene_copy_named_as_the_scene", ran(0, Picture::Discarded, false),
     "./.torvek-render-abcd1234.pov",
     std::string(kTypoLog).replace(kTypoLog.find("axe.pov' line"), 7, ".torvek-render-abcd1234.pov"),
     {kTypoLine, "Fatal error in parser: Cannot parse input."}, 6},
    {"engine_backslash_name", ran(0, Picture::Discarded, false), "./axe.pov",
     std::string(kTypoLog).replace(kTypoLog.find("axe.pov' line"), 7, ".\\axe.pov"),
     {kTypoLine, "Fatal error in parser: Cannot parse input."}, 6},
    {"engine_success", ran(0, Picture::Placed, false), "./axe.pov", "Render Statistics\r\n", {}, 0},
    {"engine_no_whole_picture", ran(0, Picture::Discarded, false), "./axe.pov", "",
     {"POV-Ray made no whole picture; C:/my scenes/axe.png was left as it was."}, 0},
    {"engine_crash", ran(0xC0000005LL, Picture::Discarded, false), "./axe.pov", "",
     {"POV-Ray ended with exit code 0xC0000005."}, 0},
    // povray on Linux: its status tells, so a success reads no message.
    {"povray_success", ran(0, Picture::Placed, true), "./axe.pov", kTypoLog, {}, 0},
    {"povray_failure", ran(1, Picture::Discarded, true), "./axe.pov", kTypoLog,
     {kTypoLine, "Fatal error in parser: Cannot parse input."}, 6},
};

// Row names become part of the test names, so they must be unique and keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Ends, RenderOutcomeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderOutcome, AKeeperThatLeftNoReportIsLost) {
    int line = -1;
    EXPECT_EQ(renderFailureLines(RenderOutcome{}, scene(), "", line),
              std::vector<std::string>{"The render could not be followed to its end."});
    EXPECT_EQ(line, 0);
}

}  // namespace
}  // namespace torvek
