#include "PovrayLaunch.h"

namespace torvek {

// POV-Ray's Windows console engine has no render window.
bool povrayDisplayReachable() { return false; }

}  // namespace torvek
