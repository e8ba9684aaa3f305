#pragma once

// The translations between what the commands speak (Windows message-box style
// numbers, "description|pattern" filters, a scene file's byte-order mark and
// line ends) and what the Qt host needs. Plain C++, so that each rule can be checked as a table.

#include <string>
#include <string_view>
#include <vector>

namespace torvek {

enum class MessageIcon { None, Stop, Question, Warning, Information };

// A message box as Windows lays it out for a style number: its buttons as the
// answer codes they give, in Windows' order, its icon, the button that Enter
// presses, and the answer of Escape (0: Escape does nothing).
struct MessageBoxLayout {
    std::vector<int> answers;
    MessageIcon icon = MessageIcon::None;
    int defaultAnswer = 0;
    int escapeAnswer = 0;

    bool operator==(const MessageBoxLayout&) const = default;
};

MessageBoxLayout messageBoxLayout(int style);

// One entry of a file dialog filter.
struct FilterEntry {
    std::string description;
    std::vector<std::string> patterns;

    bool operator==(const FilterEntry&) const = default;
};

// "description|pattern|description|pattern" in its order. Patterns of one
// entry are separated by ";". A description without a pattern is dropped.
std::vector<FilterEntry> parseFilter(std::string_view filter);

// The entry as a Qt name filter, "description (pattern pattern)". The dialog
// hides the part in parentheses, so the user reads the description as given,
// and Qt takes its patterns from the last parentheses, so a description with
// parentheses of its own ("POVray(*.pov") cannot change what is filtered.
std::string qtNameFilter(const FilterEntry& entry);

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

enum class LineEnd { Lf, CrLf, Cr };

// The kind of the text's first line end; Lf for a text without any.
LineEnd firstLineEnd(std::string_view text);

}  // namespace torvek
