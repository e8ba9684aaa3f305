#include "SceneSection.h"

#include <string_view>

#include "SceneTables.h"

namespace torvek {

std::string sectionText(SceneSection section, const AxeDesign& design) {
    const detail::SectionPieces pieces = detail::sectionPieces(section);
    const std::string_view value = detail::slotValue(pieces.slot, design);
    std::string text;
    text.reserve(pieces.before.size() + value.size() + pieces.after.size());
    text.append(pieces.before).append(value).append(pieces.after);
    return text;
}

}  // namespace torvek
