#include "ui/PlatformLimits.h"

namespace torvek {

// povray takes the size and quality on its command line.
QString renderSettingsUnavailableReason() { return {}; }

}  // namespace torvek
