#pragma once

#include <array>
#include <span>

#include "scene/AxeDesign.h"
#include "scene/SceneSection.h"

// The sections of each of the four scenes, in the order they are written;
// shared by the writing of a scene (SceneGenerator.cpp) and its reading
// (SceneReading.cpp). Not part of the library's interface.
namespace torvek::detail {

// clang-format off
inline constexpr std::array kSingleWithGem = {
    SceneSection::IncludesAndBackground, SceneSection::Camera, SceneSection::GemDeclaration,
    SceneSection::Lights, SceneSection::BladeBody, SceneSection::SingleBladeCutouts,
    SceneSection::BladeCollar, SceneSection::Haft, SceneSection::GemObject,
};
inline constexpr std::array kSingleWithoutGem = {
    SceneSection::IncludesAndBackground, SceneSection::Camera, SceneSection::Lights,
    SceneSection::BladeBody, SceneSection::SingleBladeCutouts, SceneSection::BladeCollar,
    SceneSection::Haft,
};
inline constexpr std::array kDoubleWithGem = {
    SceneSection::IncludesAndBackground, SceneSection::Camera, SceneSection::GemDeclaration,
    SceneSection::Lights, SceneSection::BladeBody, SceneSection::DoubleBladeCutouts,
    SceneSection::BladeCollar, SceneSection::Haft, SceneSection::GemObject,
};
inline constexpr std::array kDoubleWithoutGem = {
    SceneSection::IncludesAndBackground, SceneSection::Camera, SceneSection::Lights,
    SceneSection::BladeBody, SceneSection::DoubleBladeCutouts, SceneSection::BladeCollar,
    SceneSection::Haft,
};
// clang-format on

// The sections of the scene of a blade type and gem choice; none without a
// blade type.
constexpr std::span<const SceneSection> variantSections(BladeType bladeType, bool gemOnTop) {
    switch (bladeType) {
        case BladeType::Single:
            return gemOnTop ? std::span<const SceneSection>(kSingleWithGem)
                            : std::span<const SceneSection>(kSingleWithoutGem);
        case BladeType::Double:
            return gemOnTop ? std::span<const SceneSection>(kDoubleWithGem)
                            : std::span<const SceneSection>(kDoubleWithoutGem);
        case BladeType::None:
            break;
    }
    return {};
}

}  // namespace torvek::detail
