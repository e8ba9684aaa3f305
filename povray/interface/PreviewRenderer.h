#pragma once

#include <functional>
#include <string>

#include <QImage>

namespace torvek {

// What a preview render gave: the picture, or why there is none.
struct PreviewPicture {
    QImage image;       // the picture; null when the render failed
    std::string error;  // a text for the user when it failed: what POV-Ray said
    bool ok() const { return error.empty(); }
};

// Renders scenes in the background for the live preview, one at a time.
// The pictures are framed as the window's blade pictures: the scenes'
// camera is 4:3, so a picture width x height is the middle of a 4:3 render
// `height` pixels high.
//
// Every call is made on the UI thread and returns at once; `done` is called
// later on the same thread, never from inside start.
class PreviewRenderer {
public:
    using Done = std::function<void(const PreviewPicture&)>;

    virtual ~PreviewRenderer() = default;

    // Empty when previews can be rendered; else why not, for the user.
    virtual std::string unavailableReason() const = 0;
    // Renders of pictures width x height are about to come: the renderer
    // may get ready for them ahead of time, until cancel. A hint only;
    // start works as well without it.
    virtual void prepare(int width, int height) {
        (void)width;
        (void)height;
    }
    // Renders the scene into a picture width x height pixels. A render
    // still running is ended first and its `done` is never called.
    virtual void start(std::string sceneText, int width, int height, Done done) = 0;
    // Ends the running render, if any; its `done` is never called. What
    // prepare got ready goes too.
    virtual void cancel() = 0;
    // Whether a render is running or about to start.
    virtual bool busy() const = 0;
};

}  // namespace torvek
