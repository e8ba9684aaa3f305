#include "PovrayPreviewRenderer.h"
#include "ProgramWindow.h"
#include "torvek.h"

namespace torvek {

// With POV-Ray's live preview, on the console engine Torvek ships.
std::unique_ptr<torvek> makeProgramWindow() {
    return std::make_unique<torvek>(&makeProgramHost, std::make_unique<PovrayPreviewRenderer>());
}

}  // namespace torvek
