#pragma once

#include <optional>
#include <string>

#include "scene/AxeDesign.h"

namespace torvek {

class SceneGenerator {
public:
    // The whole scene for the design, or nothing while no blade type is
    // chosen. Pure: the same design always gives the same text.
    static std::optional<std::string> composeScene(const AxeDesign& design);
};

}  // namespace torvek
