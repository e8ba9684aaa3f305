#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvek {

// The renderer is started as POV-Ray for Windows would be: its program path
// in quotes, its switch, then the scene's full path in quotes, with nothing
// after it:
//
//   "C:\Program Files\POV-Ray for Windows\BIN\PVENGINE.EXE" /RENDER "C:\my scenes\axe.pov"
//
// Both paths hold blanks, so unquoted they would reach the renderer in
// pieces. A Windows path cannot hold a double quote, so the quotes are all
// the escaping it needs.
inline constexpr std::string_view kRendererProgram =
    "C:\\Program Files\\POV-Ray for Windows\\BIN\\PVENGINE.EXE";

// Everything before the scene's path: the quoted program, the switch, and
// the scene path's opening quote.
inline constexpr std::string_view kRendererCommandPrefix =
    "\"C:\\Program Files\\POV-Ray for Windows\\BIN\\PVENGINE.EXE\" /RENDER \"";

inline std::string rendererCommandLine(std::string_view sceneFullPath) {
    std::string line{kRendererCommandPrefix};
    line += sceneFullPath;
    line += '"';
    return line;
}

// The scene path of a renderer command line, or nothing if the line is not
// one. The path is everything between the prefix and the closing quote that
// ends the line, so any path rendererCommandLine was given comes back whole.
inline std::optional<std::string> rendererScenePath(std::string_view commandLine) {
    if (!commandLine.starts_with(kRendererCommandPrefix)) return std::nullopt;
    commandLine.remove_prefix(kRendererCommandPrefix.size());
    if (!commandLine.ends_with('"')) return std::nullopt;
    commandLine.remove_suffix(1);
    if (commandLine.empty()) return std::nullopt;
    return std::string{commandLine};
}

}  // namespace torvek
