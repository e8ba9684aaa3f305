#pragma once

#include <memory>

namespace torvek {

class torvek;

// The window as the program ships it: over the real Qt host, with POV-Ray's
// live preview where povray can run. The program, its benchmarks and the
// tests of the real window all build it here.
std::unique_ptr<torvek> makeProgramWindow();

}  // namespace torvek
