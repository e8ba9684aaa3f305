/*
 * Builds the text of a single section by putting the design's name between its two fixed pieces.
 */
#include "scene/SceneSection.h"

#include <cstddef>
#include <string_view>

#include "scene/SceneTables.h"

namespace torvek {

// Counts on GemObject staying the last enumerator: its value 9 plus 1 matches the table's ten
// entries.
static_assert(detail::kSectionPieces.size() ==
                  static_cast<std::size_t>(SceneSection::GemObject) + 1,
              "every section has its pieces");

std::string sectionText(SceneSection section, const AxeDesign& design) {
    const detail::SectionPieces pieces = detail::sectionPieces(static_cast<std::size_t>(section));
    const std::string_view value = detail::slotValue(pieces.slot, design);
    std::string text;
    text.reserve(pieces.before.size() + value.size() + pieces.after.size());
    text.append(pieces.before).append(value).append(pieces.after);
    return text;
}

}  // namespace torvek
