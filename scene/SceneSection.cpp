#include "SceneSection.h"
namespace torvek {
std::string sectionText(SceneSection, const AxeDesign&) { return {}; }
}  // namespace torvek
