#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "host/interface/HostServices.h"
#include "povray/interface/RenderFailure.h"

namespace torvek {

// Starts the program of a command line as a process of its own, shown
// minimised, and does not wait for it.
//
// On Windows the line goes to CreateProcessW as it is, with its program named
// outright, so that no other program is tried in its place. Elsewhere there
// is no POV-Ray for Windows: a renderer command line (RendererCommand.h) starts
// POV-Ray 3.7's `povray` on the scene instead, and any other line fails;
// the render is followed to its end (RenderJobs.h), its failure reported to
// nobody.
HostResult startOutsideProgram(std::string_view commandLine);

struct RenderSettings;
class RenderWatcher;
struct SavedScene;

// The programs one host starts. On Windows as startOutsideProgram; elsewhere
// renders are followed to their end and the failed ones handed to the
// failure handler. Running renders go on when the starter goes.
class RenderStarter {
public:
    // The size and quality each render is started with (RenderSettings.h),
    // asked for at every start; none: POV-Ray's own settings. POV-Ray for
    // Windows keeps its own settings and never asks.
    using SettingsSource = std::function<RenderSettings()>;

    explicit RenderStarter(SettingsSource settings = {});
    ~RenderStarter();
    RenderStarter(const RenderStarter&) = delete;
    RenderStarter& operator=(const RenderStarter&) = delete;

    // With what the last save left (SavedScene.h), a render of the file
    // just saved renders the bytes written, in the folder written to.
    HostResult start(std::string_view commandLine,
                     const std::shared_ptr<const SavedScene>& lastSave = {});
    void setFailureHandler(std::function<void(const RenderFailure&)> handler);
    // Who hears of each render started from here on (RenderWatcher.h); it
    // must outlive the starter. None: nobody.
    void setWatcher(RenderWatcher* watcher);

private:
    // What the platform's starter keeps (ProgramStarterPosix.cpp,
    // ProgramStarterWin.cpp).
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace torvek
