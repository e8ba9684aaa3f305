#include "ChoiceLists.h"
namespace torvek {
std::span<const std::string_view> ChoiceLists::bladeTextures() { return {}; }
std::span<const std::string_view> ChoiceLists::backColors() { return {}; }
std::span<const std::string_view> ChoiceLists::haftTextures() { return {}; }
std::span<const std::string_view> ChoiceLists::gemTextures() { return {}; }
}  // namespace torvek
