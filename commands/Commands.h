#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/interface/HostServices.h"
#include "scene/AxeDesign.h"

namespace torvek {

// Sets the main window's caption.
using CaptionSetter = std::function<void(const std::string& caption)>;

// Before a command would drop changes the user typed and has not saved:
// asks whether to save them first, and on Save runs File > Save. True when
// the command may go on: nothing typed would be lost, the changes were
// saved, or the user discards them.
bool keepTypedWork(HostServices& host, const CaptionSetter& setCaption);

// The picture button: puts the design's scene into the editor (when a blade
// type is chosen, after keepTypedWork), asks whether to save, and on yes
// saves and renders.
void runGenerate(const AxeDesign& design, HostServices& host, const CaptionSetter& setCaption);

// File > Open: after keepTypedWork, loads a scene file into the editor.
// The design controls stay as they are, whatever the file holds.
void runOpen(HostServices& host, const CaptionSetter& setCaption);

// File > Open on a file named outright instead of one chosen in the dialog
// (the command line, a file dropped on the window, the recent scenes):
// after keepTypedWork, loads it, and the caption names it; a file that
// cannot be opened is refused in the error box, as in File > Open.
void runOpenFile(const std::string& fullPath, HostServices& host, const CaptionSetter& setCaption);

// File > New: after keepTypedWork, empties the editor, puts the controls
// back in their first state (`resetControls`) and the caption to "Torvek".
void runNew(HostServices& host, const CaptionSetter& setCaption,
            const std::function<void()>& resetControls);

// A path's last part, the file's name as the caption shows it: after the
// last "/" (on Windows also "\").
std::string fileTitle(std::string_view fullPath);

// The image list's picture of a blade type: 1 for a single blade, 2 for a
// double one, 0 for none.
int bladePicture(BladeType bladeType);

// File > Save: saves the editor's text.
void runSave(HostServices& host, const CaptionSetter& setCaption);

// Render: after a question, saves the editor's text and starts the renderer.
void runRender(HostServices& host, const CaptionSetter& setCaption);

}  // namespace torvek
