#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvek {

// The renderer is started as POV-Ray for Windows would be: its program path
// and switch, then the scene's full path, unquoted, with nothing after it.
inline constexpr std::string_view kRendererCommandPrefix =
    "C:\\Program Files\\POV-Ray for Windows\\BIN\\PVENGINE.EXE /RENDER ";

// The program part of the prefix, without the switch.
inline constexpr std::string_view kRendererProgram =
    "C:\\Program Files\\POV-Ray for Windows\\BIN\\PVENGINE.EXE";

inline std::string rendererCommandLine(std::string_view sceneFullPath) {
    std::string line{kRendererCommandPrefix};
    line += sceneFullPath;
    return line;
}

// The scene path of a renderer command line, or nothing if the line is not
// one. The path is everything after the prefix, blanks included.
inline std::optional<std::string> rendererScenePath(std::string_view commandLine) {
    if (!commandLine.starts_with(kRendererCommandPrefix)) return std::nullopt;
    std::string path{commandLine.substr(kRendererCommandPrefix.size())};
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace torvek
