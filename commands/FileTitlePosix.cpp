#include "commands/Commands.h"

namespace torvek {

// A POSIX path is parted by "/" alone; a "\" is a letter of a name.
std::string fileTitle(std::string_view fullPath) {
    const auto slash = fullPath.rfind('/');
    return std::string(slash == std::string_view::npos ? fullPath : fullPath.substr(slash + 1));
}

}  // namespace torvek
