#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace torvek {

// A render as whoever watches the renders of a session sees it (the
// window's list of renders). Whoever starts renders tells its watcher of
// each one: its start, its progress now and then, and its end, all on the
// UI thread. The watcher only looks on: a render runs the same with or
// without one.

struct RenderStart {
    int id = 0;                // the render's number in this session, from 1
    std::string scenePath;     // UTF-8
    std::string picturePath;   // where its picture goes; empty when not known
    int width = 0;             // 0: the renderer's own settings decide
    int height = 0;
    std::string quality;       // as the user reads it; empty: the renderer's own
    // False when the renderer shows the render itself and tells Torvek
    // nothing back (POV-Ray for Windows): no progress and no end follow.
    bool followed = true;
    // Ends the render; its end follows as Cancelled. Empty when it cannot
    // be ended from Torvek.
    std::function<void()> cancel;
};

struct RenderProgress {
    std::int64_t done = 0;
    std::int64_t total = 0;  // 0: nothing counted yet
};

struct RenderEnd {
    enum class Outcome { Succeeded, Failed, Cancelled };
    Outcome outcome = Outcome::Succeeded;
    std::string firstError;  // the first line of what the renderer said, when it failed
};

class RenderWatcher {
public:
    virtual ~RenderWatcher() = default;

    virtual void renderStarted(const RenderStart& render) = 0;
    virtual void renderProgressed(int id, const RenderProgress& progress) = 0;
    // The picture is in place while the renderer still runs: it shows the
    // picture in a window of its own until the user closes it.
    virtual void renderPlaced(int id) = 0;
    virtual void renderEnded(int id, const RenderEnd& end) = 0;
};

}  // namespace torvek
