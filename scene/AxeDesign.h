#pragma once

#include <string>

namespace torvek {

enum class BladeType { None, Single, Double };

// What the user has chosen for the axe. The defaults are the window's
// initial state, so a design read from a fresh window equals AxeDesign{}.
// The four names are free text and reach the scene exactly as typed.
struct AxeDesign {
    BladeType bladeType = BladeType::None;
    bool gemOnTop = false;
    std::string bladeTexture = "Chrome_Metal";
    std::string backColor = "Black";
    std::string haftTexture = "T_Wood1";
    std::string gemTexture = "Ruby";

    bool operator==(const AxeDesign&) const = default;
};

}  // namespace torvek
