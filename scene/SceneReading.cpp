#include "scene/SceneReading.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "scene/SceneGenerator.h"
#include "scene/SceneTables.h"
#include "scene/SceneVariants.h"

namespace torvek {
namespace {

using detail::ValueSlot;

// One scene's fixed text cut at its values: runs[0], value 0, runs[1], ...,
// value n-1, runs[n].
struct SceneShape {
    BladeType bladeType;
    bool gemOnTop;
    std::vector<std::string> runs;
    std::vector<ValueSlot> slots;
};

SceneShape shapeOf(BladeType bladeType, bool gemOnTop) {
    SceneShape shape{bladeType, gemOnTop, {std::string()}, {}};
    for (SceneSection section : detail::variantSections(bladeType, gemOnTop)) {
        const detail::SectionPieces pieces =
            detail::sectionPieces(static_cast<std::size_t>(section));
        shape.runs.back() += pieces.before;
        if (pieces.slot != ValueSlot::None) {
            shape.slots.push_back(pieces.slot);
            shape.runs.emplace_back();
        }
        shape.runs.back() += pieces.after;
    }
    return shape;
}

const std::array<SceneShape, 4>& sceneShapes() {
    static const std::array<SceneShape, 4> shapes = {
        shapeOf(BladeType::Single, true), shapeOf(BladeType::Single, false),
        shapeOf(BladeType::Double, true), shapeOf(BladeType::Double, false)};
    return shapes;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

// The text with line feeds: as it is, or with every CR LF made a line feed
// when every line end is one. Nothing for a text with other line ends.
std::optional<std::string> withLineFeeds(std::string_view text) {
    if (text.find('\r') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (text[i] == '\r' && !crlf) return std::nullopt;
        if (text[i] == '\n') return std::nullopt;  // a line feed without its CR
        if (crlf) ++i;
        out += text[i];
    }
    return out;
}

void putValue(AxeDesign& design, ValueSlot slot, std::string_view value) {
    switch (slot) {
        case ValueSlot::BackColor:
            design.backColor = value;
            break;
        case ValueSlot::BladeTexture:
            design.bladeTexture = value;
            break;
        case ValueSlot::HaftTexture:
            design.haftTexture = value;
            break;
        case ValueSlot::GemTexture:
            design.gemTexture = value;
            break;
        case ValueSlot::None:
            break;
    }
}

// The design whose values stand in the text's places of this shape, or
// nothing where its fixed text is not there. Each value ends where the
// next fixed text begins; composing the design again tells whether the
// text was really this shape's.
std::optional<AxeDesign> readShape(std::string_view text, const SceneShape& shape,
                                   const AxeDesign& kept) {
    if (!text.starts_with(shape.runs.front())) return std::nullopt;
    AxeDesign design = kept;
    design.bladeType = shape.bladeType;
    design.gemOnTop = shape.gemOnTop;
    std::size_t at = shape.runs.front().size();
    for (std::size_t i = 0; i < shape.slots.size(); ++i) {
        const std::string& next = shape.runs[i + 1];
        std::size_t end = 0;
        if (i + 1 == shape.slots.size()) {
            if (!text.ends_with(next) || text.size() - next.size() < at) return std::nullopt;
            end = text.size() - next.size();
        } else {
            end = text.find(next, at);
            if (end == std::string_view::npos) return std::nullopt;
        }
        // A blade texture stands twice; the first place gives it, and the
        // comparison below checks the second.
        const std::string_view value = text.substr(at, end - at);
        if (!isUtf8(value)) return std::nullopt;
        const bool second = shape.slots[i] == ValueSlot::BladeTexture &&
                            std::find(shape.slots.begin(), shape.slots.begin() + i,
                                      ValueSlot::BladeTexture) != shape.slots.begin() + i;
        if (!second) putValue(design, shape.slots[i], value);
        at = end + next.size();
    }
    return design;
}

}  // namespace

std::optional<AxeDesign> designOfScene(std::string_view scene, const AxeDesign& kept) {
    const std::optional<std::string> text = withLineFeeds(scene);
    if (!text) return std::nullopt;
    for (const SceneShape& shape : sceneShapes()) {
        std::optional<AxeDesign> design = readShape(*text, shape, kept);
        if (design && SceneGenerator::composeScene(*design) == *text) return design;
    }
    return std::nullopt;
}

}  // namespace torvek
