#pragma once

#include <optional>
#include <string_view>

#include "scene/AxeDesign.h"

namespace torvek {

// The design whose scene is exactly this text, or nothing. The text is
// read for the names in its places and then compared whole with the scene
// composeScene writes for that design, so that a text that only looks like
// one (edited by hand, or another program's) gives nothing. Line ends are
// line feeds, as a scene is written, or every one of them CR LF. The names
// are UTF-8, as a scene written from the window holds them, and any name
// comes back as it stands there, listed or not. What a scene does not hold
// (the gem's name, when it has no gem) is taken from `kept`.
std::optional<AxeDesign> designOfScene(std::string_view scene, const AxeDesign& kept = {});

}  // namespace torvek
