#pragma once

// Runs the real POV-Ray on scene texts, several renders at a time, and
// reports for each whether it rendered: exit status, the error lines of its
// log and the picture it made.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace torvek::render {

// The full path of an executable named `name` on PATH, or empty.
std::string findOnPath(std::string_view name);

struct RenderJob {
    std::filesystem::path folder;  // created beforehand; the job writes only here
    std::string sceneText;
    std::filesystem::path libraryPath;  // passed as +L unless empty
};

struct RenderOptions {
    std::string povray;  // full path of the renderer
    int width = 24;
    int height = 18;
    int parallel = 16;  // renders at once; each mostly waits, so this can exceed the cores
    std::chrono::seconds timeout{120};
};

struct PngInfo {
    bool valid = false;  // a PNG signature followed by its header chunk
    unsigned width = 0;
    unsigned height = 0;
    int colourType = -1;
};

struct RenderOutcome {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;                // -1 unless the renderer exited normally
    int signal = 0;                   // the signal that ended it, if one did
    std::string log;                  // everything the renderer wrote to stdout and stderr
    std::vector<std::string> errors;  // the lines of the log that report an error
    PngInfo png;                      // of folder/scene.png after the run

    bool rendered() const {
        return started && !timedOut && exitCode == 0 && errors.empty() && png.valid;
    }
};

// The lines of a POV-Ray log that report an error. "Possible Parse Error"
// is a warning that every scene without assumed_gamma gets, so it is not
// one; "Parse Error", "Fatal error", "Render failed" and refused file
// access are.
std::vector<std::string> povrayErrorLines(std::string_view log);

PngInfo readPngInfo(const std::filesystem::path& file);

// Writes each job's folder/scene.pov and renders it to folder/scene.png,
// with the renderer's output in folder/povray.log. Returns one outcome per
// job, in order.
std::vector<RenderOutcome> renderAll(const std::vector<RenderJob>& jobs,
                                     const RenderOptions& options);

}  // namespace torvek::render
