#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace torvek {

// A render as whoever watches the renders of a session sees it (the
// window's list of renders). Whoever starts renders tells its watcher of
// each one: its start, its progress now and then, and its end, all on the
// UI thread. The watcher only looks on: a render runs the same with or
// without one.

// The picture a render put in place, as the render holds it: the folder
// it went into, held open since the save, so that a folder moved or renamed
// since is still found, and the very file put there, by its identity, so
// that a file another user put under its name since is never taken for it.
// Its name is never looked up from the folder's old path again. Safe to
// use from any thread.
class PlacedPicture {
public:
    enum class Problem {
        None,
        Gone,        // no longer in that folder, or the folder is gone
        Replaced,    // another file (a link, a FIFO, another picture) has its name
        TooLarge,    // more bytes than asked for
        Unreadable,  // the system refused: `error`
    };
    struct Bytes {
        std::string data;
        Problem problem = Problem::None;
        int error = 0;  // the system's error number, with Unreadable
    };
    // A path in the file system's own bytes (UTF-8 on Windows).
    struct Place {
        std::string path;  // empty when it cannot be named
        Problem problem = Problem::None;
    };

    virtual ~PlacedPicture() = default;
    // The picture's bytes, at most `most` of them, read from the file the
    // render put in place and from nothing else: never through a link, and
    // never waiting on another program (a FIFO or a device is refused
    // without being read).
    virtual Bytes read(std::size_t most) const = 0;
    // The folder the picture is in now, by the path it has now.
    virtual Place folder() const = 0;
    // The picture's path now: its folder's, with its name; Replaced when
    // that name holds another file.
    virtual Place picture() const = 0;
};

struct RenderStart {
    int id = 0;             // the render's number in this session, from 1
    std::string scenePath;  // in the file system's own bytes (UTF-8 on Windows)
    // Where its picture goes, in the file system's own bytes, as it is
    // shown; empty when not known. The picture itself comes with its
    // placement (PlacedPicture).
    std::string picturePath;
    int width = 0;  // 0: the renderer's own settings decide
    int height = 0;
    std::string quality;  // as the user reads it; empty: the renderer's own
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
    // Succeeded: the picture it put in place; none when it put none.
    std::shared_ptr<const PlacedPicture> picture;
};

class RenderWatcher {
public:
    virtual ~RenderWatcher() = default;

    virtual void renderStarted(const RenderStart& render) = 0;
    virtual void renderProgressed(int id, const RenderProgress& progress) = 0;
    // The picture is in place while the renderer still runs: it shows the
    // picture in a window of its own until the user closes it.
    virtual void renderPlaced(int id, std::shared_ptr<const PlacedPicture> picture) = 0;
    virtual void renderEnded(int id, const RenderEnd& end) = 0;
};

}  // namespace torvek
