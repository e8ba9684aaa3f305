#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvek {

// One message of POV-Ray 3.7's console output, such as
//
//   File 'axe.pov' line 82: Parse Error: No matching } in 'texture', undeclared
//    identifier 'Chrome_Metl' found instead
//
// POV-Ray breaks its messages at 80 columns and starts each continued line
// with a blank; a message is read whole, with the break joined by one blank.
struct PovrayMessage {
    enum class Kind {
        Warning,        // "Parse Warning: ...": the render goes on
        PossibleError,  // "Possible Parse Error: ...": a warning, or the cause of a fatal error
        Error,          // "Parse Error: ...": the parse stops here
        Fatal,          // "Fatal error in parser: ...", "Render failed", a bad option, a crash
    };

    Kind kind = Kind::Warning;
    std::string file;  // as POV-Ray names it ("axe.pov", "/dev/stdin"); empty when not given
    int line = 0;      // 1-based; 0 when not given
    int column = 0;    // 1-based; 0 when not given (POV-Ray 3.7's console gives none)
    std::string text;  // the message after the place: "Parse Error: No matching } ..."

    bool operator==(const PovrayMessage&) const = default;
};

// Every warning and error in the output (standard error, where povray
// writes them), in order. The banner, the option listing, the statistics
// and the progress lines are left out. An error povray did not catch, on
// which it aborts, is a fatal message with the error's own text
// ("Cannot access data in file.").
std::vector<PovrayMessage> readPovrayMessages(std::string_view output);

// What a failed render has to say: its errors and fatal lines. Where no
// error names a line, the possible errors that do (a missing image file) go
// first, since they hold the cause. Warnings never appear.
std::vector<PovrayMessage> povrayErrors(std::string_view output);

// The message as POV-Ray wrote it, on one line:
// "File 'axe.pov' line 82: Parse Error: ...".
std::string describe(const PovrayMessage& message);

// What to say of a povray that was ended by `signal`, after what it said
// itself: "POV-Ray stopped: signal 6, Aborted". `stopped` is the text
// around the number, in the user's language.
inline constexpr std::string_view kPovrayStopped = "POV-Ray stopped: signal %1";
std::string povrayStoppedLine(int signal, std::string_view stopped = kPovrayStopped);

// The first of the messages that names a line, or nullptr.
const PovrayMessage* firstPlace(const std::vector<PovrayMessage>& messages);

}  // namespace torvek
