#include "povray/preview/PovrayPreviewRenderer.h"
#include "ui/ProgramWindow.h"
#include "ui/torvek.h"

namespace torvek {

// With POV-Ray's live preview, on the console engine Torvek ships.
std::unique_ptr<torvek> makeProgramWindow() {
    return std::make_unique<torvek>(&makeProgramHost, std::make_unique<PovrayPreviewRenderer>());
}

}  // namespace torvek
