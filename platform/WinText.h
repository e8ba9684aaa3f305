/*
 * Converts text by asking the system twice: first with no buffer, for the length, then again to
 * fill a string of exactly that length.
 */
#pragma once

// UTF-8 to and from Windows' UTF-16, for the Windows-only code.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace torvek::win {

inline std::wstring wide(std::string_view utf8) {
    // The system call rejects a size of 0, so empty text is answered here.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // The explicit size means `utf8` needs no terminator and `length` counts none: the two bytes
    // of "é" give 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
    return out;
}

inline std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // Counts bytes, not characters: "é", one UTF-16 unit, gives 2. CP_UTF8 requires the last two
    // arguments to be null.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace torvek::win
