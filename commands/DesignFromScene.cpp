#include "commands/DesignFromScene.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "commands/Texts.h"
#include "scene/SceneReading.h"

namespace torvek {
namespace {

// More than any scene of a design whose names fill their boxes: a longer
// text is never one, and is not copied to be looked at.
constexpr std::size_t kLongestScene = std::size_t{1} << 20;

constexpr std::string_view kNotTorveksScene =
    TORVEK_TRANSLATE_NOOP("Commands",
                          "The scene in the editor is not one Torvek wrote as it stands: the "
                          "design controls stay as they are.");
constexpr std::string_view kTitle = TORVEK_TRANSLATE_NOOP("Commands", "Design from Scene");

std::optional<AxeDesign> designInEditor(HostServices& host, const DesignControls& controls) {
    const std::optional<std::string> bytes = host.editorBytes(kLongestScene);
    if (!bytes) return std::nullopt;
    // The names a scene leaves out (the gem's, without a gem) stay as held.
    const AxeDesign held = controls.read ? controls.read() : AxeDesign{};
    return designOfScene(*bytes, held);
}

}  // namespace

void runDesignFromScene(HostServices& host, const DesignControls& controls) {
    const std::optional<AxeDesign> design = designInEditor(host, controls);
    if (design && controls.show) {
        controls.show(*design);
        return;
    }
    (void)host.showMessage(host.translated(kNotTorveksScene), msgbox::IconInformation,
                           host.translated(kTitle));
}

}  // namespace torvek
