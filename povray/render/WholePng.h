#pragma once

#include <string_view>

namespace torvek {

// POV-Ray writes its PNG front to back, the IEND chunk last: a file that
// starts with the PNG signature and ends with that chunk is whole.
inline constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
inline constexpr std::string_view kPngEnd{"\0\0\0\0IEND\xae\x42\x60\x82", 12};

// Whether a PNG whose first bytes are `start` and whose last are `end` is
// whole; the same bytes may be given for both.
inline bool wholePng(std::string_view start, std::string_view end) {
    return start.starts_with(kPngSignature) && end.ends_with(kPngEnd);
}

}  // namespace torvek
