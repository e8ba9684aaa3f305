// The commands' own texts in the host's language: every question, title,
// filter and report goes through HostServices::translated, and what the
// commands put into a translated text (a path, a count) goes in whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands.h"
#include "FakeHost.h"
#include "RenderReport.h"
#include "Texts.h"

namespace torvek {
namespace {

using testing::FakeHost;
using Call = FakeHost::Call;

constexpr int kAskStyle = msgbox::YesNo | msgbox::IconHand | msgbox::DefaultButton2;
constexpr int kErrorStyle = msgbox::OkOnly | msgbox::IconHand;

// A language of the test's own: every text marked, upper case.
FakeHost shouting() {
    FakeHost host;
    // The keys are the commands' English texts to the character, blanks included, as in "continue
    // ?". In the filter only the label Text changes; the patterns between the bars stay, because
    // the dialog matches files by them.
    host.translations = {
        {"Do you want to Save?", "SAVE?"},
        {"Do you want to continue ?", "CONTINUE?"},
        {"You Need To Save The File First", "SAVE FIRST"},
        {"Sorry", "SORRY"},
        {"You Can't Render Then", "NO RENDER"},
        {"Torvek Error", "ERROR"},
        {"POV-Ray could not render %1:", "RENDER OF %1 FAILED:"},
        {"(and %1 more)", "(%1 MORE)"},
        {"POVray (*.pov)|*.pov|Text(*.txt)|*.txt", "POVray (*.pov)|*.pov|TEXT (*.txt)|*.txt"},
    };
    return host;
}

TEST(CommandTexts, GenerateAnsweredNoAsksAndRefusesInTheLanguage) {
    // No answer is queued, and a question without one does not count as Yes, so the refusal
    // follows. The default design has no blade type, which is why no setEditorText comes before
    // the question.
    FakeHost host = shouting();
    runGenerate(AxeDesign{}, host, [](const std::string&) {});
    EXPECT_EQ(host.calls, (std::vector<Call>{
                              {"showMessage", "SAVE?", kAskStyle, "SAVE FIRST"},
                              {"showMessage", "SORRY", msgbox::IconInformation, "NO RENDER"},
                          }));
}

TEST(CommandTexts, RenderOffersTheTranslatedFilterAndReportsInTheLanguage) {
    FakeHost host = shouting();
    host.answer(msgbox::IdYes);
    host.choose("/s/axe.pov", "axe.pov");
    host.startResults.push_back(HostResult::failure("Could not render /s/axe.pov: gone"));
    runRender(host, [](const std::string&) {});
    // The five calls are the question, the file dialog, the save, the start and the error report.
    // The count is asserted first because the checks below index into the list.
    ASSERT_EQ(host.calls.size(), 5u);
    EXPECT_EQ(host.calls[0], (Call{"showMessage", "CONTINUE?", kAskStyle, "SAVE FIRST"}));
    EXPECT_EQ(host.calls[1].text, "POVray (*.pov)|*.pov|TEXT (*.txt)|*.txt");
    // The host's own message is in its language already.
    EXPECT_EQ(host.calls[4],
              (Call{"showMessage", "Could not render /s/axe.pov: gone", kErrorStyle, "ERROR"}));
}

TEST(CommandTexts, RenderReportFillsInThePathAndTheCountWhole) {
    FakeHost host = shouting();
    // The path holds a placeholder of its own, which must come out as it is: a filled-in value is
    // not searched again. Of the 14 lines the report shows 12, so its last line counts 14 - 12 = 2
    // more.
    RenderFailure failure{"/s/%1 axe.pov", {}, 0};
    for (int i = 1; i <= 14; ++i) failure.lines.push_back("Parse Error " + std::to_string(i));
    reportRenderFailure(host, failure);
    ASSERT_EQ(host.calls.size(), 1u);
    const std::string& prompt = host.calls[0].text;
    // The heading runs up to the first line break and the count follows the last one; the error
    // lines between them are not compared here.
    EXPECT_EQ(prompt.substr(0, prompt.find('\n')), "RENDER OF /s/%1 axe.pov FAILED:");
    EXPECT_EQ(prompt.substr(prompt.rfind('\n') + 1), "(2 MORE)");
    EXPECT_EQ(host.calls[0].title, "ERROR");
}

struct ArgumentCase {
    const char* text;
    const char* value;
    const char* filled;
};

// Replacement is a single pass over the text. A second "%1" stays, a value that itself holds "%1"
// is not expanded, an empty value removes the placeholder, and a text without one comes back
// unchanged.
TEST(CommandTexts, WithArgumentReplacesTheFirstPlaceholderOnly) {
    const ArgumentCase cases[] = {
        {"render %1:", "/a.pov", "render /a.pov:"},
        {"%1", "", ""},
        {"no place", "x", "no place"},
        {"%1 and %1", "a", "a and %1"},
        {"path %1 here", "%1%1", "path %1%1 here"},
    };
    for (const ArgumentCase& c : cases) {
        EXPECT_EQ(withArgument(c.text, c.value), c.filled) << c.text << " with " << c.value;
    }
}

}  // namespace
}  // namespace torvek
