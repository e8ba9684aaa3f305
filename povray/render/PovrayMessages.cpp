#include "PovrayMessages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "SignalName.h"

namespace torvek {
namespace {

using Kind = PovrayMessage::Kind;

// The lines of the output; progress lines end in a carriage return alone.
// POV-Ray's Windows engine ends its lines with a carriage return and a line
// feed, which end one line, not two.
std::vector<std::string_view> splitLines(std::string_view output) {
    std::vector<std::string_view> lines;
    while (!output.empty()) {
        const auto end = output.find_first_of("\r\n");
        lines.push_back(output.substr(0, end));
        if (end == std::string_view::npos) break;
        const bool crlf = output[end] == '\r' && end + 1 < output.size() && output[end + 1] == '\n';
        output.remove_prefix(end + (crlf ? 2 : 1));
    }
    return lines;
}

// Lines that start a fatal message though they have no "...:" kind.
constexpr std::array<std::string_view, 7> kFatalStarts = {
    "Fatal error",
    "Render failed",
    "Render cancelled",
    "Problem with option setting",
    "Failed to parse command-line option",
    "*** ",
    "terminate called",
};

// POV-Ray aborts on an error it does not catch (a full disk, for one); the
// C++ runtime then says what the error was on the line after its own:
//
//   terminate called after throwing an instance of 'pov_base::Exception'
//     what():  Cannot access data in file.
constexpr std::string_view kUncaught = "terminate called after throwing";
constexpr std::string_view kUncaughtWhat = "  what():  ";

// povray says this on every run of a user without a configuration file of
// their own.
constexpr std::string_view kConfigurationNotice = "povray: cannot open the user configuration file";

// The kind of a message text such as "Parse Error: ...", or nothing when the
// text is not a message.
std::optional<Kind> kindOf(std::string_view text, bool placed) {
    for (std::string_view start : kFatalStarts) {
        if (text.starts_with(start)) return Kind::Fatal;
    }
    if (text.starts_with("povray: ")) {
        if (text.starts_with(kConfigurationNotice)) return std::nullopt;
        return Kind::Warning;
    }
    const auto colon = text.find(": ");
    // "Parse Error", "Possible Parse Error", "Parse Warning": a few words.
    if (colon == std::string_view::npos || colon > 32) {
        if (placed) return Kind::Warning;
        return std::nullopt;
    }
    const std::string_view label = text.substr(0, colon);
    if (label.starts_with("Possible ")) return Kind::PossibleError;
    if (label.find("Warning") != std::string_view::npos) return Kind::Warning;
    if (label.ends_with("Error") || label.ends_with("error")) return Kind::Error;
    if (placed) return Kind::Warning;
    return std::nullopt;
}

// "File 'axe.pov' line 82: rest" gives the file, the line and the rest.
bool readPlace(std::string_view line, PovrayMessage& message, std::string_view& rest) {
    constexpr std::string_view kFile = "File '";
    constexpr std::string_view kLine = "' line ";
    if (!line.starts_with(kFile)) return false;
    // The file's name may itself hold "' line ": take the first place that
    // is followed by a number and a colon.
    for (auto at = line.find(kLine, kFile.size()); at != std::string_view::npos;
         at = line.find(kLine, at + 1)) {
        const char* first = line.data() + at + kLine.size();
        const char* last = line.data() + line.size();
        int number = 0;
        const auto [end, error] = std::from_chars(first, last, number);
        if (error != std::errc{} || end == first || last - end < 2 || end[0] != ':' ||
            end[1] != ' ') {
            continue;
        }
        message.file = std::string(line.substr(kFile.size(), at - kFile.size()));
        message.line = number;
        rest = std::string_view(end + 2, static_cast<std::size_t>(last - end - 2));
        return true;
    }
    return false;
}

// A line that carries on the message before it: one blank, then text.
bool continues(std::string_view line) {
    return line.size() >= 2 && line[0] == ' ' && line[1] != ' ';
}

}  // namespace

std::vector<PovrayMessage> readPovrayMessages(std::string_view output) {
    std::vector<PovrayMessage> messages;
    bool open = false;  // the last line read belongs to the last message
    for (std::string_view line : splitLines(output)) {
        if (open && continues(line)) {
            messages.back().text += line;
            continue;
        }
        if (open && line.starts_with(kUncaughtWhat) && line.size() > kUncaughtWhat.size() &&
            messages.back().text.starts_with(kUncaught)) {
            messages.back().text = std::string(line.substr(kUncaughtWhat.size()));
            continue;
        }
        PovrayMessage message;
        std::string_view text = line;
        const bool placed = readPlace(line, message, text);
        const auto kind = kindOf(text, placed);
        open = kind.has_value();
        if (!open) continue;
        message.kind = *kind;
        message.text = std::string(text);
        messages.push_back(std::move(message));
    }
    return messages;
}

std::vector<PovrayMessage> povrayErrors(std::string_view output) {
    const std::vector<PovrayMessage> all = readPovrayMessages(output);
    const bool errorPlaced = std::any_of(all.begin(), all.end(), [](const PovrayMessage& m) {
        return m.kind == Kind::Error && m.line > 0;
    });
    std::vector<PovrayMessage> errors;
    for (const PovrayMessage& m : all) {
        const bool cause = !errorPlaced && m.kind == Kind::PossibleError && m.line > 0;
        if (cause || m.kind == Kind::Error || m.kind == Kind::Fatal) errors.push_back(m);
    }
    // "Render failed" only repeats what the lines before it said.
    if (errors.size() > 1 && errors.back().kind == Kind::Fatal &&
        errors.back().text == "Render failed") {
        errors.pop_back();
    }
    return errors;
}

std::string describe(const PovrayMessage& message) {
    if (message.line <= 0) return message.text;
    return "File '" + message.file + "' line " + std::to_string(message.line) + ": " + message.text;
}

std::string povrayStoppedLine(int signal, std::string_view stopped) {
    std::string line(stopped);
    if (const auto at = line.find("%1"); at != std::string::npos)
        line.replace(at, 2, std::to_string(signal));
    if (const std::string name = signalName(signal); !name.empty()) line += ", " + name;
    return line;
}

const PovrayMessage* firstPlace(const std::vector<PovrayMessage>& messages) {
    const auto found = std::find_if(messages.begin(), messages.end(),
                                    [](const PovrayMessage& m) { return m.line > 0; });
    return found == messages.end() ? nullptr : &*found;
}

}  // namespace torvek
