#pragma once

#include <string>

#include "scene/AxeDesign.h"

namespace torvek {

// The fixed blocks of POV-Ray text that every scene is made of.
enum class SceneSection {
    IncludesAndBackground,
    Camera,
    GemDeclaration,
    Lights,
    BladeBody,
    DoubleBladeCutouts,
    SingleBladeCutouts,
    BladeCollar,
    Haft,
    GemObject,
};

// The text of one section with the design's names put in.
std::string sectionText(SceneSection section, const AxeDesign& design);

}  // namespace torvek
