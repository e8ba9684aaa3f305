#include "PlatformLimits.h"

namespace torvek {

QString renderSettingsUnavailableReason() {
    return QStringLiteral("POV-Ray for Windows keeps its own settings.");
}

}  // namespace torvek
