#pragma once

#include <string>
#include <vector>

namespace torvek {

// A render that ended in an error, as the renderer reported it.
struct RenderFailure {
    std::string scenePath;           // the scene's full path, UTF-8
    std::vector<std::string> lines;  // the renderer's own error lines, or what stopped it
    int line = 0;                    // the scene's line of the first error; 0 when none names one
};

}  // namespace torvek
