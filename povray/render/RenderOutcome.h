#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace torvek {

// How one render ended, as its keeper reported it, in the terms both
// platforms share: the keeper's stage, povray's end, what became of the
// picture. Each platform's RenderJobs reads its keeper's report into this.
struct RenderOutcome {
    enum class Stage { Lost, NoFolder, NotStarted, Ran };
    enum class Picture { Discarded, Placed, NotPlaced };

    Stage stage = Stage::Lost;
    int error = 0;          // the system's error number of NoFolder, NotStarted and NotPlaced
    bool signalled = false;  // ended by a signal, not by itself
    int signal = 0;
    long long exitCode = 0;
    // Whether povray's exit status tells a failure. POV-Ray's Windows console
    // engine ends with 0 even when the scene did not parse: then its
    // messages alone tell.
    bool statusTellsFailure = true;
    Picture picture = Picture::Discarded;
};

// The render as the user knows it and as povray named it.
struct RenderedScene {
    std::string scenePath;  // the scene's full path, UTF-8, as reports name it
    std::string sceneName;  // the scene as povray's messages name it
    QString picture;        // the picture's full path
    QString folder;         // the scene's folder
    bool apart = false;     // povray worked apart from the scene's folder
};

// What a render has to tell when it failed, from its outcome and povray's
// messages `log`: POV-Ray's own error lines, the scene's name put back where
// povray named it otherwise, and what else went wrong; nothing when it
// succeeded. `line` is the scene's line of the first error, 0 when none
// names one.
std::vector<std::string> renderFailureLines(const RenderOutcome& outcome,
                                            const RenderedScene& scene, std::string_view log,
                                            int& line);

}  // namespace torvek
