#include <QCoreApplication>
#include <QFileInfo>

#include "PlatformLimits.h"
#include "RendererCommand.h"

namespace torvek {

// POV-Ray for Windows, where it is installed, renders with its own
// settings; without it Torvek's own engine takes them as povray does.
QString renderSettingsUnavailableReason() {
    const QString program = QString::fromUtf8(kRendererProgram.data(),
                                              static_cast<qsizetype>(kRendererProgram.size()));
    if (!QFileInfo(program).isFile()) return {};
    return QCoreApplication::translate("PlatformLimits",
                                       "POV-Ray for Windows keeps its own settings.");
}

}  // namespace torvek
