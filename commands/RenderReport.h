#pragma once

#include "host/interface/HostServices.h"
#include "povray/interface/RenderFailure.h"

namespace torvek {

// A render that ended in an error: a "Torvek Error" box names the scene and
// gives the renderer's own error lines. Once the box is closed, when the
// scene is the editor's file and the first error names one of its lines,
// the editor shows that line selected.
void reportRenderFailure(HostServices& host, const RenderFailure& failure);

}  // namespace torvek
