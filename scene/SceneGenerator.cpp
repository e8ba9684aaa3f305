#include "SceneGenerator.h"
namespace torvek {
std::optional<std::string> SceneGenerator::composeScene(const AxeDesign&) { return std::nullopt; }
}  // namespace torvek
