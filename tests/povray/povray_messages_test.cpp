/*
 * Checks how povray's standard error is turned into messages, and which of them count as errors.
 * Recorded runs go through povrayErrors twice, once as stored and once with Windows line ends, and
 * must give the same list both times. Short hand-written outputs go through readPovrayMessages,
 * which also returns the warnings that povrayErrors leaves out. The last tests cover what is built
 * on the messages: finding the first one with a place, describing it, and naming the signal that
 * stopped povray.
 */
#include "PovrayMessages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace torvek {

// GoogleTest finds this by the argument's namespace and uses it to show messages when a comparison
// fails. It therefore has to stay in torvek, beside PovrayMessage.
void PrintTo(const PovrayMessage& m, std::ostream* os) {
    *os << static_cast<int>(m.kind) << " '" << m.file << "' " << m.line << ":" << m.column << " \""
        << m.text << "\"";
}

namespace {

using Kind = PovrayMessage::Kind;

// The standard error of real povray 3.7 runs, kept in povray-output/ as
// povray wrote it (banner, option listing and statistics included).
std::string povrayOutput(const std::string& name) {
    // Binary mode keeps the carriage returns, which are part of what is tested. A file that cannot
    // be opened gives an empty string rather than an error.
    std::ifstream file(std::string(TORVEK_POVRAY_OUTPUT_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// An expected message with a place. The column is 0 in every expected message here.
PovrayMessage at(Kind kind, std::string file, int line, std::string text) {
    return {kind, std::move(file), line, 0, std::move(text)};
}

PovrayMessage fatal(std::string text) { return {Kind::Fatal, {}, 0, 0, std::move(text)}; }

struct OutputCase {
    const char* name;  // also the file in povray-output/, without ".txt"
    // In the order povrayErrors must return them. Empty means that the run has no errors.
    std::vector<PovrayMessage> errors;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// Many runs give two errors: the cause with its place first, then the fatal line that says only
// that povray gave up. The texts are expected on one line with single spaces, also where povray
// broke them over several lines.
const std::vector<OutputCase> kOutputs = {
    {"parse-error-typo",
     {at(Kind::Error, "typo.pov", 82,
         "Parse Error: No matching } in 'texture', undeclared identifier 'Chrome_Metl' found "
         "instead"),
      fatal("Fatal error in parser: Cannot parse input.")}},
    {"stdin-typo",
     {at(Kind::Error, "/dev/stdin", 82,
         "Parse Error: No matching } in 'texture', undeclared identifier 'Chrome_Metl' found "
         "instead"),
      fatal("Fatal error in parser: Cannot parse input.")}},
    {"missing-include",
     {at(Kind::Error, "noinc.pov", 5, "Parse Error: Cannot open include file nothere.inc."),
      fatal("Fatal error in parser: Cannot parse input.")}},
    {"error-in-include",
     {at(Kind::Error, "bad.inc", 1,
         "Parse Error: No matching } in 'pigment', undeclared identifier 'Red' found instead"),
      fatal("Fatal error in parser: Cannot parse input.")}},
    {"unclosed-brace",
     {at(Kind::Error, "unclosed.pov", 2,
         "Parse Error: No matching } in 'sphere', End of File found instead"),
      fatal("Fatal error in parser: Cannot parse input.")}},
    {"unclosed-string",
     {at(Kind::Error, "str.pov", 2, "Parse Error: No end quote for string."),
      fatal("Fatal error in parser: Cannot parse input.")}},
    {"error-directive",
     {at(Kind::Error, "user.pov", 2, "Parse Error: Parse halted by #error directive: my own error"),
      fatal("Fatal error in parser: Cannot parse input.")}},
    // Only "possible" errors name the line; they hold the cause.
    {"missing-image",
     {at(Kind::PossibleError, "img.pov", 5,
         "Possible Parse Error: Cannot find file 'missing.png', even after trying to append file "
         "type extension."),
      at(Kind::PossibleError, "img.pov", 5, "Possible Parse Error: Cannot find image file."),
      fatal("Fatal error in parser: Cannot open file.")}},
    {"no-scene",
     {{Kind::Error, {}, 0, 0, "Parse Error: Cannot open input file."},
      fatal("Fatal error in parser: Cannot parse input.")}},
    {"bad-option",
     {fatal("Problem with option setting"), fatal("Failed to parse command-line option")}},
    {"crash-long-name", {fatal("*** stack smashing detected ***: terminated")}},
    // An error povray does not catch, with a render state file it cannot write.
    {"full-disk", {fatal("Cannot access data in file.")}},
    // Stopped by a signal, or by closing the render window while it renders.
    {"render-cancelled",
     {fatal("Fatal error in renderer: Frontend halted render."),
      fatal("Render cancelled by user")}},
    // Warnings and possible errors without a line are no errors.
    {"success-with-warnings", {}},
};

class PovrayOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(PovrayOutputTest, GivesTheErrorsOfTheRun) {
    const std::string output = povrayOutput(std::string(GetParam().name) + ".txt");
    // Without this check a missing file would read as a run without errors, and
    // success-with-warnings would pass for the wrong reason.
    ASSERT_FALSE(output.empty()) << "missing povray-output/" << GetParam().name << ".txt";
    EXPECT_EQ(povrayErrors(output), GetParam().errors);
}

// POV-Ray's Windows console engine says the same with CRLF line ends, its
// progress lines still rewritten with a carriage return alone: a message
// broken over two lines is read whole all the same.
TEST_P(PovrayOutputTest, GivesTheSameErrorsWithWindowsLineEnds) {
    const std::string output = povrayOutput(std::string(GetParam().name) + ".txt");
    std::string windows;
    for (char c : output) {
        // Only line feeds gain a carriage return, and those already there stay alone. "10\r20\n"
        // becomes "10\r20\r\n".
        if (c == '\n') windows += '\r';
        windows += c;
    }
    EXPECT_EQ(povrayErrors(windows), GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(RealPovray, PovrayOutputTest, ::testing::ValuesIn(kOutputs),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // stdin-typo is listed as stdin_typo. The change is made on a copy,
                             // as the parameter's own name is still needed to open the file.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

TEST(PovrayMessages, WarningsOfASuccessfulRunAreReadWhole) {
    const auto messages = readPovrayMessages(povrayOutput("success-with-warnings.txt"));
    // Stops the test here when there are too few messages, since the lines below index the first
    // two.
    ASSERT_GE(messages.size(), 3U);
    EXPECT_EQ(messages[0], at(Kind::Warning, "good.pov", 82,
                              "Parse Warning: Should have at least 2 objects in csg."));
    // The message is returned here although povrayErrors gives nothing for this same run: a
    // possible error without a line is read, but not counted as an error.
    EXPECT_EQ(messages[1].kind, Kind::PossibleError);
    EXPECT_EQ(messages[1].text,
              "Possible Parse Error: assumed_gamma not specified in this POV-Ray 3.7 or later "
              "scene. Future versions of POV-Ray may consider this a fatal error. To avoid this "
              "warning, explicitly specify 'assumed_gamma 1.0' in the global_settings section. See "
              "the documentation for more details.");
    for (const PovrayMessage& m : messages) EXPECT_NE(m.kind, Kind::Error) << m.text;
}

// One short output, and all messages expected from it in order. An empty list means that the text
// must be passed over.
struct LineCase {
    const char* name;
    const char* output;
    std::vector<PovrayMessage> messages;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class PovrayLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(PovrayLineTest, ReadsTheMessage) {
    EXPECT_EQ(readPovrayMessages(GetParam().output), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PovrayLineTest,
    ::testing::Values(
        LineCase{"QuoteAndLineInTheFileName",
                 "File 'it' line 's' line 7.pov' line 3: Parse Error: Bad.\n",
                 {at(Kind::Error, "it' line 's' line 7.pov", 3, "Parse Error: Bad.")}},
        LineCase{"CarriageReturnsEndProgressLines",
                 "Rendered 10 of 20 pixels\rRendered 20 of 20 pixels\r\nRender failed\n",
                 {fatal("Render failed")}},
        LineCase{"AnIndentedLineContinuesNothing", "  Input file: axe.pov\n Project.\n", {}},
        LineCase{"ConfigurationNoticeIsNoMessage",
                 "povray: cannot open the user configuration file /home/ann/.povray/3.7/"
                 "povray.conf: No such file or directory\n",
                 {}},
        LineCase{"AbortWithoutAnError",
                 "terminate called without an active exception\n",
                 {fatal("terminate called without an active exception")}},
        LineCase{"AbortWithAnEmptyReason",
                 "terminate called after throwing an instance of 'int'\n  what():  \n",
                 {fatal("terminate called after throwing an instance of 'int'")}},
        LineCase{"NoFinalLineEnd",
                 "File 'a.pov' line 1: Parse Error: Expected 'object'",
                 {at(Kind::Error, "a.pov", 1, "Parse Error: Expected 'object'")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PovrayMessages, DescribesAndFindsThePlace) {
    const std::vector<PovrayMessage> errors = povrayErrors(povrayOutput("parse-error-typo.txt"));
    const PovrayMessage* place = firstPlace(errors);
    // Has to stop the test on null, because the next lines read through the pointer.
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->line, 82);
    EXPECT_EQ(describe(*place),
              "File 'typo.pov' line 82: Parse Error: No matching } in 'texture', undeclared "
              "identifier 'Chrome_Metl' found instead");
    // The last error has no place, so its description is the bare text with no "File ... line ..."
    // before it.
    EXPECT_EQ(describe(errors.back()), "Fatal error in parser: Cannot parse input.");
    // Both errors of this run lack a file and a line, so there is no place to return and the
    // result is null.
    EXPECT_EQ(firstPlace(povrayErrors(povrayOutput("bad-option.txt"))), nullptr);
}

TEST(PovrayMessages, SaysWhichSignalStoppedPovray) {
    // The wording pairs the signal number with the system's name for it: 6 is SIGABRT, as after a
    // failed stack check, and 9 is SIGKILL.
    EXPECT_EQ(povrayStoppedLine(6), "POV-Ray stopped: signal 6, Aborted");
    EXPECT_EQ(povrayStoppedLine(9), "POV-Ray stopped: signal 9, Killed");
}

}  // namespace
}  // namespace torvek
