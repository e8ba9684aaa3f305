/*
 * Checks how a failed POV-Ray run is told to the user: one error box with the messages, then a
 * jump to the faulty line if the editor holds the very file that was rendered. Each case sets the
 * fake host's editorFile, calls reportRenderFailure once and compares the complete list of calls,
 * so an extra call fails as surely as a missing one. A last test covers the cut in long lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/RenderReport.h"
#include "tests/support/FakeHost.h"

namespace torvek {
namespace {

using testing::FakeHost;
using Call = FakeHost::Call;

constexpr int kErrorStyle = msgbox::OkOnly | msgbox::IconHand;

const RenderFailure kTypo{
    "/home/ann/axe.pov",
    {"File '/home/ann/axe.pov' line 82: Parse Error: No matching } in 'texture', undeclared "
     "identifier 'Chrome_Metl' found instead",
     "Fatal error in parser: Cannot parse input."},
    82};

// The box's text: a heading with the path, then each message on its own line, with no line end
// after the last.
const std::string kTypoPrompt =
    "POV-Ray could not render /home/ann/axe.pov:\n"
    "File '/home/ann/axe.pov' line 82: Parse Error: No matching } in 'texture', undeclared "
    "identifier 'Chrome_Metl' found instead\n"
    "Fatal error in parser: Cannot parse input.";

struct ReportCase {
    const char* name;
    std::string editorFile;  // what the editor holds when the report comes
    RenderFailure failure;
    std::vector<Call> calls;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ReportCase> kCases = {
    {"EditorsFileGoesToTheLine",
     "/home/ann/axe.pov",
     kTypo,
     {{"showMessage", kTypoPrompt, kErrorStyle, "Torvek Error"}, {"selectEditorLine", "82"}}},
    {"AnotherFileInTheEditorStaysWhereItIs",
     "/home/ann/other.pov",
     kTypo,
     {{"showMessage", kTypoPrompt, kErrorStyle, "Torvek Error"}}},
    {"NothingSavedOrOpenedYet",
     "",
     kTypo,
     {{"showMessage", kTypoPrompt, kErrorStyle, "Torvek Error"}}},
    {"ErrorInAnIncludeFileNamesNoSceneLine",
     "/s/a.pov",
     {"/s/a.pov",
      {"File 'bad.inc' line 1: Parse Error: No matching } in 'pigment'",
       "Fatal error in parser: Cannot parse input."},
      0},
     {{"showMessage",
       "POV-Ray could not render /s/a.pov:\nFile 'bad.inc' line 1: Parse Error: No matching } in "
       "'pigment'\nFatal error in parser: Cannot parse input.",
       kErrorStyle, "Torvek Error"}}},
    {"CrashWithoutMessages",
     "/s/a.pov",
     {"/s/a.pov", {"POV-Ray stopped: signal 6, Aborted"}, 0},
     {{"showMessage", "POV-Ray could not render /s/a.pov:\nPOV-Ray stopped: signal 6, Aborted",
       kErrorStyle, "Torvek Error"}}},
};

class RenderReport : public ::testing::TestWithParam<ReportCase> {};

// The order matters as well: the box comes first, the selection after it.
TEST_P(RenderReport, ShowsTheBoxThenTheLine) {
    const ReportCase& c = GetParam();
    FakeHost host;
    host.editorFile = c.editorFile;
    reportRenderFailure(host, c.failure);
    EXPECT_EQ(host.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Table, RenderReport, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A runaway list of errors still fits on the screen.
TEST(RenderReportLength, LongListsAreCut) {
    // Of 30 equal messages 12 are shown, and the closing line counts the rest: 30 - 12 = 18.
    RenderFailure failure{"/s/a.pov", std::vector<std::string>(30, "Parse Error: x"), 0};
    FakeHost host;
    reportRenderFailure(host, failure);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_TRUE(host.calls[0].text.ends_with("Parse Error: x\n(and 18 more)"))
        << host.calls[0].text;
}

}  // namespace
}  // namespace torvek
