/*
 * Composes a whole POV-Ray scene by choosing one of four fixed section lists from the blade type
 * and the gem flag, then joining that list's text with the design's names. The compiler works out
 * each list's fixed text, its cuts and the order of its values, so only the final appending is
 * left for run time. Names go in unchecked, and an empty one leaves nothing between its two runs.
 */
#include "scene/SceneGenerator.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "scene/SceneSection.h"
#include "scene/SceneTables.h"
#include "scene/SceneVariants.h"

namespace torvek {

namespace {

using detail::SectionPieces;
using detail::ValueSlot;
using S = SceneSection;

// Relies on the enumerators standing in the order of the piece table, since the value serves as
// its index.
constexpr SectionPieces piecesOf(S section) {
    return detail::sectionPieces(static_cast<std::size_t>(section));
}

using detail::kDoubleWithGem;
using detail::kDoubleWithoutGem;
using detail::kSingleWithGem;
using detail::kSingleWithoutGem;

// One scene's sections joined at compile time into the fixed runs between
// its design values, so that writing a scene is one allocation and a short
// row of appends: run, value, run, value, ..., run.
template <const auto& Sections>
struct ScenePlan {
    static constexpr std::size_t valueCount = [] {
        std::size_t n = 0;
        // Adds 1 for a section that takes a value; the cutouts and the collar both take the blade
        // texture, so a list with both counts it twice.
        for (S section : Sections) n += piecesOf(section).slot != ValueSlot::None;
        return n;
    }();

    static constexpr std::size_t fixedSize = [] {
        std::size_t n = 0;
        for (S section : Sections) {
            const SectionPieces pieces = piecesOf(section);
            n += pieces.before.size() + pieces.after.size();
        }
        return n;
    }();

    static constexpr std::array<ValueSlot, valueCount> slots = [] {
        std::array<ValueSlot, valueCount> out{};
        std::size_t at = 0;
        for (S section : Sections) {
            const ValueSlot slot = piecesOf(section).slot;
            if (slot != ValueSlot::None) out[at++] = slot;
        }
        return out;
    }();

    static constexpr std::array<char, fixedSize> chars = [] {
        std::array<char, fixedSize> out{};
        std::size_t at = 0;
        for (S section : Sections) {
            const SectionPieces pieces = piecesOf(section);
            for (char c : pieces.before) out[at++] = c;
            for (char c : pieces.after) out[at++] = c;
        }
        return out;
    }();

    // runs[i] ends where value i goes in.
    static constexpr std::array<std::string_view, valueCount + 1> runs = [] {
        std::array<std::string_view, valueCount + 1> out{};
        std::size_t start = 0;
        std::size_t at = 0;
        std::size_t run = 0;
        for (S section : Sections) {
            const SectionPieces pieces = piecesOf(section);
            at += pieces.before.size();
            if (pieces.slot != ValueSlot::None) {
                // A run spans section borders: the one after the background colour starts with "}"
                // and goes on through the sections that follow until the next value.
                out[run++] = std::string_view(chars.data() + start, at - start);
                start = at;
            }
            at += pieces.after.size();
        }
        // Here run equals valueCount, so this fills the last element: the text after the last
        // value, or the whole text if there is no value.
        out[run] = std::string_view(chars.data() + start, at - start);
        return out;
    }();

    static std::string compose(const AxeDesign& design) {
        std::size_t size = fixedSize;
        // A name that goes in twice is counted twice, which makes the reserved size exact.
        for (ValueSlot slot : slots) size += detail::slotValue(slot, design).size();
        std::string scene;
        scene.reserve(size);
        scene.append(runs[0]);
        for (std::size_t i = 0; i < valueCount; ++i) {
            scene.append(detail::slotValue(slots[i], design)).append(runs[i + 1]);
        }
        return scene;
    }
};

}  // namespace

std::optional<std::string> SceneGenerator::composeScene(const AxeDesign& design) {
    switch (design.bladeType) {
        case BladeType::Single:
            return design.gemOnTop ? ScenePlan<kSingleWithGem>::compose(design)
                                   : ScenePlan<kSingleWithoutGem>::compose(design);
        case BladeType::Double:
            return design.gemOnTop ? ScenePlan<kDoubleWithGem>::compose(design)
                                   : ScenePlan<kDoubleWithoutGem>::compose(design);
        case BladeType::None:
            break;
    }
    return std::nullopt;
}

}  // namespace torvek
