#include "ui/ProgramWindow.h"

#include <Qsci/qsciscintilla.h>
#include <QPushButton>

#include "host/QtHostServices.h"
#include "povray/interface/ProgramStarter.h"
#include "povray/settings/RenderSettings.h"
#include "ui/torvek.h"

namespace torvek {

std::unique_ptr<HostServices> makeProgramHost(const HostControls& controls) {
    // The renders take the size and quality of View > Render Settings as
    // they are kept when each render starts.
    auto renders = std::make_shared<RenderStarter>([] { return loadRenderSettings(); });
    // The window hears of a failed render straight from the renders.
    renders->setFailureHandler(controls.renderFailed);
    // The window's list of renders looks on.
    renders->setWatcher(controls.renderWatcher);
    // A render of the file just saved takes what the save left.
    ProgramStart programs{
        [renders](std::string_view commandLine) { return renders->start(commandLine); },
        [renders](std::string_view commandLine, const std::shared_ptr<const SavedScene>& saved) {
            return renders->start(commandLine, saved);
        }};
    return std::make_unique<QtHostServices>(controls.sceneEditor, controls.pictureButton,
                                            controls.window, std::move(programs));
}

// makeProgramWindow, with the platform's live preview, is
// ProgramWindowPosix.cpp or ProgramWindowWin.cpp.

}  // namespace torvek
