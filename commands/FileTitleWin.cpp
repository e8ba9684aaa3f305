#include "commands/Commands.h"

namespace torvek {

// Windows parts a path with "\" and takes "/" as well.
std::string fileTitle(std::string_view fullPath) {
    const auto slash = fullPath.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? fullPath : fullPath.substr(slash + 1));
}

}  // namespace torvek
