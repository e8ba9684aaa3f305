#pragma once

#include <span>
#include <string_view>

namespace torvek {

// The names the window offers in its four combo boxes, in display order.
// Only the window reads them; the scene generator never looks names up.
struct ChoiceLists {
    static std::span<const std::string_view> bladeTextures();  // 37 entries
    static std::span<const std::string_view> backColors();     // 9 entries
    static std::span<const std::string_view> haftTextures();   // 34 entries
    static std::span<const std::string_view> gemTextures();    // 18 entries
};

}  // namespace torvek
