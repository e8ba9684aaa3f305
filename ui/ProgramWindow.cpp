#include "ProgramWindow.h"

#include <Qsci/qsciscintilla.h>
#include <QPushButton>

#include "QtHostServices.h"
#include "RenderSettings.h"
#ifndef _WIN32
#include "PovrayPreviewRenderer.h"
#endif
#include "torvek.h"

namespace torvek {

std::unique_ptr<torvek> makeProgramWindow() {
    std::unique_ptr<PreviewRenderer> preview;
#ifndef _WIN32
    preview = std::make_unique<PovrayPreviewRenderer>();
#endif
    return std::make_unique<torvek>(
        [](const HostControls& controls) {
            // The renders take the size and quality of View > Render
            // Settings as they are kept when each render starts.
            return std::make_unique<QtHostServices>(controls.sceneEditor, controls.pictureButton,
                                                    controls.window,
                                                    [] { return loadRenderSettings(); });
        },
        std::move(preview));
}

}  // namespace torvek
