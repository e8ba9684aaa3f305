// POV-Ray's console output, read for its messages: any bytes read without
// fault, and the messages read are the same whatever ends the lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "povray/render/PovrayMessages.h"

using torvek::PovrayMessage;
using torvek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    const std::vector<PovrayMessage> all = torvek::readPovrayMessages(output);
    for (const PovrayMessage& m : all) {
        check(m.text.find_first_of("\r\n") == std::string::npos, "a message is one line");
        const std::string described = torvek::describe(m);
        check(described.ends_with(m.text), "a message described ends with its text");
    }

    // The errors are messages of the output, in its order, and no warning.
    const std::vector<PovrayMessage> errors = torvek::povrayErrors(output);
    auto from = all.begin();
    for (const PovrayMessage& e : errors) {
        check(e.kind != PovrayMessage::Kind::Warning, "no warning among the errors");
        from = std::find(from, all.end(), e);
        check(from != all.end(), "the errors are the output's messages, in order");
        ++from;
    }
    const PovrayMessage* place = torvek::firstPlace(errors);
    const auto placed = std::find_if(errors.begin(), errors.end(),
                                     [](const PovrayMessage& m) { return m.line > 0; });
    check(place == (placed == errors.end() ? nullptr : &*placed), "the first place is the first");

    // POV-Ray's Windows engine ends its lines with CR LF: the same messages.
    if (output.find('\r') == std::string_view::npos) {
        std::string windows;
        windows.reserve(output.size() * 2);
        for (const char c : output) {
            if (c == '\n') windows += '\r';
            windows += c;
        }
        check(torvek::readPovrayMessages(windows) == all, "CR LF reads as LF");
    }
    return 0;
}
