#pragma once

#include <QString>

namespace torvek {

// What the window cannot offer on this platform, and why, for the tooltip
// of the greyed menu entry (PlatformLimitsPosix.cpp, PlatformLimitsWin.cpp).
// Empty where it can.

// View > Render Settings: where POV-Ray for Windows is installed it renders,
// keeps its own settings, and its command line takes none.
QString renderSettingsUnavailableReason();

}  // namespace torvek
