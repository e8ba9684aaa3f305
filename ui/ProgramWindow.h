#pragma once

#include <memory>

namespace torvek {

class HostServices;
class torvek;
struct HostControls;

// The window as the program ships it: over the real Qt host, whose renders
// POV-Ray's starter runs, with POV-Ray's live preview where povray can run.
// The program, its benchmarks and the tests of the real window all build it
// here.
std::unique_ptr<torvek> makeProgramWindow();

// The real host over the window's controls, as makeProgramWindow makes it;
// the renders it starts report their failures to the controls'
// renderFailed.
std::unique_ptr<HostServices> makeProgramHost(const HostControls& controls);

}  // namespace torvek
