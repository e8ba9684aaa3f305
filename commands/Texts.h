#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The commands' own texts, the ones the user reads, are written in English
// as the program shows them. Each is marked with TORVEK_TRANSLATE_NOOP, which
// Qt's lupdate reads as QT_TRANSLATE_NOOP, so that the translations find it;
// the host gives the user's language's form (HostServices::translated)
// where a command shows it. The mark itself is the text, and needs no Qt.
#define TORVEK_TRANSLATE_NOOP(context, text) text

namespace torvek {

// The text with its first "%1" replaced by the value; the value itself is
// never searched for another one.
inline std::string withArgument(std::string_view text, std::string_view value) {
    const std::size_t at = text.find("%1");
    if (at == std::string_view::npos) return std::string(text);
    std::string filled(text.substr(0, at));
    filled += value;
    filled += text.substr(at + 2);
    return filled;
}

}  // namespace torvek
