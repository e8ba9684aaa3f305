// Writes the scene that Torvek composes for a design to standard output, so
// that scripts can render it (the window pictures and the manual's pictures
// are made this way).
//
//   torvek_scene_print single|double [--gem TEXTURE] [--blade-texture TEXT]
//                      [--back-color TEXT] [--haft-texture TEXT]
//   torvek_scene_print gem-only --gem TEXTURE [--back-color TEXT]
//
// gem-only writes just the gem as the axe would carry it: includes and
// background, the gem declaration, the lights and the gem object, with no
// camera (the window icon is made from it).
// Unnamed values keep the window's initial design; without --gem the scene
// has no gem. The text is written byte for byte, with no line feed added.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "scene/AxeDesign.h"
#include "scene/SceneGenerator.h"
#include "scene/SceneSection.h"

namespace {

int usage() {
    std::cerr << "usage: torvek_scene_print single|double [--gem TEXTURE] [--blade-texture TEXT]\n"
                 "                          [--back-color TEXT] [--haft-texture TEXT]\n"
                 "       torvek_scene_print gem-only --gem TEXTURE [--back-color TEXT]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();

    torvek::AxeDesign design;
    const std::string_view bladeType = argv[1];
    if (bladeType == "single") {
        design.bladeType = torvek::BladeType::Single;
    } else if (bladeType == "double") {
        design.bladeType = torvek::BladeType::Double;
    } else if (bladeType != "gem-only") {
        return usage();
    }

    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        const std::string_view option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--gem") {
            design.gemOnTop = true;
            design.gemTexture = value;
        } else if (option == "--blade-texture") {
            design.bladeTexture = value;
        } else if (option == "--back-color") {
            design.backColor = value;
        } else if (option == "--haft-texture") {
            design.haftTexture = value;
        } else {
            return usage();
        }
    }

    std::optional<std::string> scene;
    if (bladeType == "gem-only") {
        if (!design.gemOnTop) return usage();
        using torvek::SceneSection;
        scene.emplace();
        for (SceneSection section :
             {SceneSection::IncludesAndBackground, SceneSection::GemDeclaration,
              SceneSection::Lights, SceneSection::GemObject}) {
            *scene += torvek::sectionText(section, design);
        }
    } else {
        scene = torvek::SceneGenerator::composeScene(design);
    }
    if (!scene) return 1;
    std::fwrite(scene->data(), 1, scene->size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
