/*
 * Turns Windows message-box style numbers, dialog filter strings and the first line end of a text
 * into plain values that the Qt side can use. A style number is cut into bit fields; its lowest
 * field selects the list of answers, and the default and Escape answers are then worked out from
 * that list. A filter goes through parseFilter first, and each entry it gives can then go through
 * qtNameFilter. The functions keep no state between calls.
 */
#include "host/HostMapping.h"

#include "host/interface/HostServices.h"

namespace torvek {
namespace {

// The order counts, since messageBoxLayout picks the default answer by index and escapeAnswer
// compares whole lists. No case gives an empty list, so index 0 can be used as a fallback.
std::vector<int> buttonAnswers(int buttons) {
    using namespace msgbox;
    switch (buttons) {
        case OkCancel:
            return {IdOk, IdCancel};
        case AbortRetryIgnore:
            return {IdAbort, IdRetry, IdIgnore};
        case YesNoCancel:
            return {IdYes, IdNo, IdCancel};
        case YesNo:
            return {IdYes, IdNo};
        case RetryCancel:
            return {IdRetry, IdCancel};
        default:
            return {IdOk};
    }
}

// Windows lets Escape close a box only when it has a Cancel button or OK
// alone; a Yes/No box closed with Escape answers No here, as the commands
// treat everything but Yes as No anyway.
int escapeAnswer(const std::vector<int>& answers) {
    using namespace msgbox;
    for (int a : answers) {
        if (a == IdCancel) return IdCancel;
    }
    if (answers == std::vector<int>{IdOk}) return IdOk;
    if (answers == std::vector<int>{IdYes, IdNo}) return IdNo;
    // Of the lists buttonAnswers gives, only Abort/Retry/Ignore gets here.
    return 0;
}

MessageIcon icon(int iconBits) {
    switch (iconBits) {
        case msgbox::IconHand:
            return MessageIcon::Stop;
        case msgbox::IconQuestion:
            return MessageIcon::Question;
        case msgbox::IconExclamation:
            return MessageIcon::Warning;
        case msgbox::IconInformation:
            return MessageIcon::Information;
        default:
            return MessageIcon::None;
    }
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Empty parts are kept, so "a||b" gives three parts and parseFilter's pairs stay in step. The
// parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

std::vector<std::string> patternList(std::string_view patterns) {
    std::vector<std::string> out;
    for (auto p : split(patterns, ';')) {
        p = trimmed(p);
        // "*.pov; *.inc;" gives two patterns: the empty piece after the last semicolon is skipped.
        if (p.empty()) continue;
        // Windows' "*.*" is every file; Qt would want a dot in the name.
        out.emplace_back(p == "*.*" ? "*" : p);
    }
    return out;
}

}  // namespace

MessageBoxLayout messageBoxLayout(int style) {
    MessageBoxLayout layout;
    layout.answers = buttonAnswers(style & 0xF);
    layout.icon = icon(style & 0xF0);
    // Style 0x124 has button field 4, icon field 0x20 and default index 1, the second button.
    std::size_t defaultIndex = static_cast<std::size_t>((style & 0xF00) >> 8);
    // An index past the last button, such as 3 with two buttons, falls back to the first one.
    if (defaultIndex >= layout.answers.size()) defaultIndex = 0;
    layout.defaultAnswer = layout.answers[defaultIndex];
    layout.escapeAnswer = escapeAnswer(layout.answers);
    return layout;
}

std::vector<FilterEntry> parseFilter(std::string_view filter) {
    std::vector<FilterEntry> entries;
    if (filter.empty()) return entries;
    auto parts = split(filter, '|');
    // With "A|*.a|B" there are three parts, so the loop ends at i = 2 and B is left out.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        entries.push_back({std::string(parts[i]), patternList(parts[i + 1])});
    }
    return entries;
}

std::string qtNameFilter(const FilterEntry& entry) {
    std::string patterns;
    for (const auto& p : entry.patterns) {
        if (!patterns.empty()) patterns += ' ';
        patterns += p;
    }
    // Without a pattern the entry shows every file, and with no description either it becomes "*
    // (*)".
    if (patterns.empty()) patterns.push_back('*');
    std::string description = entry.description.empty() ? patterns : entry.description;
    return description + " (" + patterns + ")";
}

LineEnd firstLineEnd(std::string_view text) {
    auto at = text.find_first_of("\r\n");
    if (at == std::string_view::npos || text[at] == '\n') return LineEnd::Lf;
    // The size test comes first because the text may end in the carriage return: "a\r" is Cr,
    // "a\r\nb" is CrLf.
    return at + 1 < text.size() && text[at + 1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
}

}  // namespace torvek
