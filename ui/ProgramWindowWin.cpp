#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "povray/preview/PovrayPreviewRenderer.h"
#include "ui/ProgramWindow.h"
#include "ui/torvek.h"

namespace torvek {

// With POV-Ray's live preview, on the console engine Torvek ships, which
// is also the POV-Ray Help > About asks for its version.
std::unique_ptr<torvek> makeProgramWindow() {
    auto window =
        std::make_unique<torvek>(&makeProgramHost, std::make_unique<PovrayPreviewRenderer>());
    window->setRenderingProgram([] {
        const QString engine =
            QCoreApplication::applicationDirPath() + QStringLiteral("/engine/povray.exe");
        return QFileInfo(engine).isFile() ? QDir::toNativeSeparators(engine) : QString();
    });
    return window;
}

}  // namespace torvek
