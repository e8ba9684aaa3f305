#include "commands/RenderReport.h"

#include <cstddef>
#include <string>

#include "commands/ErrorBox.h"

namespace torvek {
namespace {

// Enough for any real error; a runaway list would not fit on the screen.
constexpr std::size_t kMostLines = 12;

std::string promptFor(const RenderFailure& failure) {
    std::string prompt = "POV-Ray could not render " + failure.scenePath + ":";
    std::size_t shown = 0;
    for (const std::string& line : failure.lines) {
        if (shown == kMostLines) {
            prompt += "\n(and " + std::to_string(failure.lines.size() - shown) + " more)";
            break;
        }
        prompt += "\n" + line;
        ++shown;
    }
    return prompt;
}

}  // namespace

void reportRenderFailure(HostServices& host, const RenderFailure& failure) {
    showError(host, promptFor(failure));
    if (failure.line <= 0 || failure.scenePath != host.editorFilePath()) return;
    // A line the user has since deleted is simply not shown.
    (void)host.selectEditorLine(failure.line);
}

}  // namespace torvek
