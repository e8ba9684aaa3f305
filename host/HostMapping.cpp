#include "HostMapping.h"

#include <cstdint>
#include <cstring>

#include "HostServices.h"

namespace torvek {
namespace {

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
    std::size_t defaultIndex = static_cast<std::size_t>((style & 0xF00) >> 8);
    if (defaultIndex >= layout.answers.size()) defaultIndex = 0;
    layout.defaultAnswer = layout.answers[defaultIndex];
    layout.escapeAnswer = escapeAnswer(layout.answers);
    return layout;
}

std::vector<FilterEntry> parseFilter(std::string_view filter) {
    std::vector<FilterEntry> entries;
    if (filter.empty()) return entries;
    auto parts = split(filter, '|');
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
    if (patterns.empty()) patterns.push_back('*');
    std::string description = entry.description.empty() ? patterns : entry.description;
    return description + " (" + patterns + ")";
}

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Scene files are mostly ASCII: skip it eight bytes at a time.
        std::uint64_t word;
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) {
            p += 8;
            continue;
        }
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int follow;
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            if (c == 0xE0) low = 0xA0;   // overlong
            if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            if (c == 0xF0) low = 0x90;   // overlong
            if (c == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (end - p <= follow) return false;
        if (p[1] < low || p[1] > high) return false;
        for (int i = 2; i <= follow; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
        }
        p += follow + 1;
    }
    return true;
}

LineEnd firstLineEnd(std::string_view text) {
    auto at = text.find_first_of("\r\n");
    if (at == std::string_view::npos || text[at] == '\n') return LineEnd::Lf;
    return at + 1 < text.size() && text[at + 1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
}

}  // namespace torvek
