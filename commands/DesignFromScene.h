#pragma once

#include <functional>

#include "host/interface/HostServices.h"
#include "scene/AxeDesign.h"

namespace torvek {

// The window's design controls as File > Design from Scene sees them: the
// design they hold now, and how another design is put there.
struct DesignControls {
    std::function<AxeDesign()> read;
    std::function<void(const AxeDesign&)> show;
};

// File > Design from Scene: when the editor's text, as File > Save would
// write it, is exactly a scene Torvek composes for some design
// (designOfScene), puts that design on the controls; a name typed into a
// box comes back as typed. Any other text moves no control, and a message
// box says so. The editor's text and the caption stay as they are.
void runDesignFromScene(HostServices& host, const DesignControls& controls);

}  // namespace torvek
