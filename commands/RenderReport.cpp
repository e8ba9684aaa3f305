#include "RenderReport.h"

#include <cstddef>
#include <string>

#include "ErrorBox.h"
#include "Texts.h"

namespace torvek {
namespace {

// Enough for any real error; a runaway list would not fit on the screen.
constexpr std::size_t kMostLines = 12;

// The lines themselves are POV-Ray's, as it wrote them.
std::string promptFor(const HostServices& host, const RenderFailure& failure) {
    std::string prompt = withArgument(
        host.translated(TORVEK_TRANSLATE_NOOP("Commands", "POV-Ray could not render %1:")),
        failure.scenePath);
    std::size_t shown = 0;
    for (const std::string& line : failure.lines) {
        if (shown == kMostLines) {
            prompt +=
                "\n" +
                withArgument(host.translated(TORVEK_TRANSLATE_NOOP("Commands", "(and %1 more)")),
                             std::to_string(failure.lines.size() - shown));
            break;
        }
        prompt += "\n" + line;
        ++shown;
    }
    return prompt;
}

}  // namespace

void reportRenderFailure(HostServices& host, const RenderFailure& failure) {
    showError(host, promptFor(host, failure));
    if (failure.line <= 0 || failure.scenePath != host.editorFilePath()) return;
    // A line the user has since deleted is simply not shown.
    (void)host.selectEditorLine(failure.line);
}

}  // namespace torvek
