/*
 * Feeds captured POV-Ray output to ProgressLines and checks which pixel counts it ends up holding.
 * Each table row pairs an output text with the last counts expected from it; the parameterized
 * test runs every row through two fresh readers, whose results must agree. A separate test keeps
 * one reader across several calls to check what add() returns.
 */
#include "povray/render/RenderProgress.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace torvek {
namespace {

// Binary mode keeps carriage returns as they were captured. A file that cannot be opened gives an
// empty string, so its row fails on the expected counts instead of passing unnoticed.
std::string povrayOutput(const std::string& name) {
    std::ifstream file(std::string(TORVEK_POVRAY_OUTPUT_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

struct Counted {
    std::int64_t done;
    std::int64_t total;
};

struct LinesCase {
    // Becomes the end of the test's name, so it must be unique here and hold just letters, digits
    // and underscores.
    const char* name;
    std::string output;
    Counted last;  // {0, 0}: no progress at all
};

class ProgressLinesTest : public ::testing::TestWithParam<LinesCase> {};

// In one piece, and byte by byte: the pieces a pipe gives may end anywhere.
TEST_P(ProgressLinesTest, FindsTheLastProgress) {
    const LinesCase& c = GetParam();
    ProgressLines whole;
    const bool changed = whole.add(c.output);
    // One call covers the whole output, so a good line followed by a garbled one still counts as a
    // change.
    EXPECT_EQ(changed, c.last.total != 0);
    EXPECT_EQ(whole.done(), c.last.done);
    EXPECT_EQ(whole.total(), c.last.total);

    ProgressLines bytes;
    // The view points at the loop variable, so the reader has to copy the bytes of an unfinished
    // line to use them in a later call.
    for (const char byte : c.output) bytes.add(std::string_view(&byte, 1));
    EXPECT_EQ(bytes.done(), c.last.done);
    EXPECT_EQ(bytes.total(), c.last.total);
}

const std::string kLongName(200, 'x');

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressLinesTest,
    ::testing::Values(
        LinesCase{"carriage_returns",
                  "Rendered 1024 of 480000 pixels (0%)\rRendered 2048 of 480000 pixels (0%)\r",
                  {2048, 480000}},
        LinesCase{"line_feeds",
                  "Rendered 960 of 1200 pixels (80%)\nRendered 1200 of 1200 pixels (100%)\n",
                  {1200, 1200}},
        LinesCase{"a_line_not_ended_yet_is_not_read",
                  "Rendered 10 of 100 pixels (10%)\rRendered 20 of 100 pi",
                  {10, 100}},
        LinesCase{"among_other_messages",
                  "Parsing 10K tokens\r==== [Rendering...] ====\nRendered 5 of 10 pixels (50%)\r"
                  "\nRender Statistics\nImage Resolution 4 x 3\n",
                  {5, 10}},
        LinesCase{"none_at_all", "POV-Ray finished\n", {0, 0}},
        LinesCase{"garbled_numbers", "Rendered x of 10 pixels\rRendered 5 of y pixels\r", {0, 0}},
        LinesCase{"negative", "Rendered -5 of 10 pixels\r", {0, 0}},
        LinesCase{"more_done_than_there_are", "Rendered 11 of 10 pixels\r", {0, 0}},
        LinesCase{"nothing_to_render", "Rendered 0 of 0 pixels\r", {0, 0}},
        LinesCase{"too_large_a_number", "Rendered 99999999999999999999 of 1 pixels\r", {0, 0}},
        LinesCase{"not_at_the_start", "File 'Rendered 5 of 10 pixels'\r", {0, 0}},
        LinesCase{"overlong_line", "Rendered 5 of 10 pixels " + kLongName + "\r", {0, 0}},
        LinesCase{"garbled_after_good_keeps_the_good",
                  "Rendered 5 of 10 pixels (50%)\rRendered ?? of 10 pixels\r",
                  {5, 10}},
        LinesCase{"real_cancelled_render", povrayOutput("render-cancelled.txt"), {366592, 480000}},
        LinesCase{"real_finished_render", povrayOutput("success-with-warnings.txt"), {1200, 1200}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressLines, TheSameProgressAgainIsNoChange) {
    ProgressLines lines;
    EXPECT_TRUE(lines.add("Rendered 5 of 10 pixels (50%)\r"));
    // The line is complete and valid, but 5 of 10 is already held, so add() returns false.
    EXPECT_FALSE(lines.add("Rendered 5 of 10 pixels (50%)\r"));
    EXPECT_TRUE(lines.add("Rendered 6 of 10 pixels (60%)\r"));
}

}  // namespace
}  // namespace torvek
