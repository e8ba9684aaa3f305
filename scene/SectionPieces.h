#pragma once

#include <string_view>

#include "AxeDesign.h"
#include "SceneSection.h"

namespace torvek::detail {

// The design value that a section takes, if any. Every section takes at
// most one, in one place.
enum class ValueSlot { None, BackColor, BladeTexture, HaftTexture, GemTexture };

// A section's text cut at the place of its design value, so that a scene
// can be built by appending fixed pieces and values without searching.
// A section without a value holds all of its text in `before`.
struct SectionPieces {
    std::string_view before;
    std::string_view after;
    ValueSlot slot = ValueSlot::None;
};

const SectionPieces& sectionPieces(SceneSection section);

inline std::string_view slotValue(ValueSlot slot, const AxeDesign& design) {
    switch (slot) {
        case ValueSlot::BackColor:
            return design.backColor;
        case ValueSlot::BladeTexture:
            return design.bladeTexture;
        case ValueSlot::HaftTexture:
            return design.haftTexture;
        case ValueSlot::GemTexture:
            return design.gemTexture;
        case ValueSlot::None:
            break;
    }
    return {};
}

}  // namespace torvek::detail
