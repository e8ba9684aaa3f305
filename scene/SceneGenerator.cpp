#include "SceneGenerator.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "SceneSection.h"
#include "SectionPieces.h"

namespace torvek {

namespace {

using S = SceneSection;

// The sections of each scene, in the order they are written.
// clang-format off
constexpr std::array kSingleWithGem = {
    S::IncludesAndBackground, S::Camera, S::GemDeclaration, S::Lights, S::BladeBody,
    S::SingleBladeCutouts, S::BladeCollar, S::Haft, S::GemObject,
};
constexpr std::array kSingleWithoutGem = {
    S::IncludesAndBackground, S::Camera, S::Lights, S::BladeBody,
    S::SingleBladeCutouts, S::BladeCollar, S::Haft,
};
constexpr std::array kDoubleWithGem = {
    S::IncludesAndBackground, S::Camera, S::GemDeclaration, S::Lights, S::BladeBody,
    S::DoubleBladeCutouts, S::BladeCollar, S::Haft, S::GemObject,
};
constexpr std::array kDoubleWithoutGem = {
    S::IncludesAndBackground, S::Camera, S::Lights, S::BladeBody,
    S::DoubleBladeCutouts, S::BladeCollar, S::Haft,
};
// clang-format on

std::span<const SceneSection> variantSections(BladeType bladeType, bool gemOnTop) {
    if (bladeType == BladeType::Single) {
        return gemOnTop ? std::span<const SceneSection>(kSingleWithGem)
                        : std::span<const SceneSection>(kSingleWithoutGem);
    }
    return gemOnTop ? std::span<const SceneSection>(kDoubleWithGem)
                    : std::span<const SceneSection>(kDoubleWithoutGem);
}

}  // namespace

std::optional<std::string> SceneGenerator::composeScene(const AxeDesign& design) {
    if (design.bladeType == BladeType::None) return std::nullopt;
    const std::span<const SceneSection> sections =
        variantSections(design.bladeType, design.gemOnTop);

    // One allocation: the sections are joined with nothing between them.
    std::size_t size = 0;
    for (SceneSection section : sections) {
        const detail::SectionPieces& pieces = detail::sectionPieces(section);
        size += pieces.before.size() + detail::slotValue(pieces.slot, design).size() +
                pieces.after.size();
    }
    std::string scene;
    scene.reserve(size);
    for (SceneSection section : sections) {
        const detail::SectionPieces& pieces = detail::sectionPieces(section);
        scene.append(pieces.before)
            .append(detail::slotValue(pieces.slot, design))
            .append(pieces.after);
    }
    return scene;
}

}  // namespace torvek
