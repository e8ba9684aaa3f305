#pragma once

namespace torvek {

// What one preview povray is doing. A povray started ahead of time begins
// Waiting; one started on its scene (a plain run) begins Rendering. Every
// povray ends Gone, once it is reaped.
enum class PreviewRunState {
    Waiting,    // started on its FIFO, perhaps still starting; no scene yet
    Fed,        // its scene is written, but it has not opened the scene yet
    Rendering,  // renders its scene
    Overtime,   // killed for taking too long; its failure is told once it is reaped
    Ending,     // killed, or its picture taken: nothing of it is told any more
    Gone,       // reaped
};

// What happens to a preview povray.
enum class PreviewRunEvent {
    SceneWritten,  // the scene of a render was written for it and fed to its FIFO
    SceneOpened,   // it opened its scene file
    EventsLost,    // the folder's events were lost: as good as opened
    PictureTaken,  // its picture was closed, whole, and taken
    TimeLimit,     // the render's time limit passed
    OpenLimit,     // the open limit passed with its scene not yet opened
    Ended,         // cancelled, or a newer scene or another size replaced it
    PovrayEnded,   // its process is reaped
};

// The state a povray is in after the event; an event that means nothing in
// a state leaves it as it is.
constexpr PreviewRunState nextState(PreviewRunState state, PreviewRunEvent event) {
    using S = PreviewRunState;
    using E = PreviewRunEvent;
    if (state == S::Gone) return S::Gone;
    if (event == E::PovrayEnded) return S::Gone;
    if (state == S::Ending) return S::Ending;
    if (event == E::Ended) return S::Ending;
    switch (state) {
        case S::Waiting:
            if (event == E::SceneWritten) return S::Fed;
            return state;
        case S::Fed:
            if (event == E::SceneOpened || event == E::EventsLost) return S::Rendering;
            if (event == E::OpenLimit || event == E::PictureTaken) return S::Ending;
            if (event == E::TimeLimit) return S::Overtime;
            return state;
        case S::Rendering:
            if (event == E::PictureTaken) return S::Ending;
            if (event == E::TimeLimit) return S::Overtime;
            return state;
        case S::Overtime:
            if (event == E::PictureTaken) return S::Ending;
            return state;
        case S::Ending:
        case S::Gone:
            break;
    }
    return state;
}

// Whether a povray in this state renders a scene whose outcome is still to
// be told.
constexpr bool rendersRequest(PreviewRunState state) {
    return state == PreviewRunState::Fed || state == PreviewRunState::Rendering ||
           state == PreviewRunState::Overtime;
}

// What the preview renderer as a whole is to do between renders.
enum class PreviewReadiness {
    Off,      // no povray is started ahead of time
    Ready,    // one povray is to wait for the next render
    Halted,   // the one started ahead went by itself: none until the next render or prepare
};

}  // namespace torvek
