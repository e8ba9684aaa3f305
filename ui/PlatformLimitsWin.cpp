#include <QCoreApplication>

#include "ui/PlatformLimits.h"

namespace torvek {

QString renderSettingsUnavailableReason() {
    return QCoreApplication::translate("PlatformLimits",
                                       "POV-Ray for Windows keeps its own settings.");
}

}  // namespace torvek
