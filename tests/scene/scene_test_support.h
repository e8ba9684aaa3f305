#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "scene/AxeDesign.h"

namespace torvek::testing {

// A design whose four names are all empty: the sections then hold only
// their fixed text.
inline AxeDesign emptyValues(BladeType bladeType = BladeType::None, bool gemOnTop = false) {
    AxeDesign design;
    design.bladeType = bladeType;
    design.gemOnTop = gemOnTop;
    design.bladeTexture.clear();
    design.backColor.clear();
    design.haftTexture.clear();
    design.gemTexture.clear();
    return design;
}

inline std::size_t lineFeeds(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Lines as a reader sees them: a last line without a line feed counts too.
inline std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline std::size_t occurrences(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace torvek::testing
