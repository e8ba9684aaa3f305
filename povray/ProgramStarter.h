#pragma once

#include <string_view>

#include "HostServices.h"

namespace torvek {

// Starts the program of a command line as a process of its own, shown
// minimised, and does not wait for it.
//
// On Windows the line goes to CreateProcessW as it is, with its program named
// outright, so that no other program is tried in its place. Elsewhere there
// is no POV-Ray for Windows: a renderer command line (RendererCommand.h) starts
// POV-Ray 3.7's `povray` on the scene instead, and any other line fails;
// the render is followed to its end (RenderJobs.h), its failure reported to
// nobody.
HostResult startOutsideProgram(std::string_view commandLine);

}  // namespace torvek
