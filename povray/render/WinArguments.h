#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvek::win {

// One argument of a Windows command line, quoted so that the C runtime's
// and CommandLineToArgvW's reading give it back whole: blanks, quotes and
// the backslashes before them included. An empty argument is "".
inline std::wstring quotedArgument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(argument);
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote, too.
    quoted.append(2 * backslashes, L'\\');
    quoted += L'"';
    return quoted;
}

// A whole command line: each argument quoted, separated by blanks.
inline std::wstring commandLine(const std::vector<std::wstring>& arguments) {
    std::wstring line;
    for (const std::wstring& argument : arguments) {
        if (!line.empty()) line += L' ';
        line += quotedArgument(argument);
    }
    return line;
}

}  // namespace torvek::win
