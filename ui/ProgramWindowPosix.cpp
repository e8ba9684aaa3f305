#include <QStandardPaths>

#include "povray/preview/PovrayPreviewRenderer.h"
#include "ui/ProgramWindow.h"
#include "ui/torvek.h"

namespace torvek {

// With POV-Ray's live preview, which runs povray; the renders' povray is
// the one on the PATH.
std::unique_ptr<torvek> makeProgramWindow() {
    auto window =
        std::make_unique<torvek>(&makeProgramHost, std::make_unique<PovrayPreviewRenderer>());
    window->setRenderingProgram(
        [] { return QStandardPaths::findExecutable(QStringLiteral("povray")); });
    return window;
}

}  // namespace torvek
