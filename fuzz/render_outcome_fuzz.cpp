// A render's end as its keeper reported it, with povray's messages: every
// failure says something, a render that succeeded and placed its picture
// says nothing, and the line it points at is the scene's own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "fuzz/FuzzInput.h"
#include "povray/render/PovrayMessages.h"
#include "povray/render/RenderOutcome.h"

using torvek::RenderOutcome;
using torvek::fuzz::check;

// Nine take calls use up to nine bytes from the front, in a fixed order, and the log is what
// follows. Changing that order changes what a stored input means. An empty input gives 0 each
// time: stage 0, signalled, exit code 0, and an empty log.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    torvek::fuzz::Input input(data, size);
    RenderOutcome outcome;
    outcome.stage = static_cast<RenderOutcome::Stage>(input.take(4));
    outcome.error = static_cast<int>(input.take(40));
    outcome.signalled = input.take(4) == 0;
    outcome.signal = static_cast<int>(input.take(70));
    // Held as long long so that 0xFFFFFFFF stays 4294967295 and is a different case from -1.
    const long long codes[] = {0, 1, 2, 255, -1, 0xC0000005LL, 0x80000000LL, 0xFFFFFFFFLL};
    outcome.exitCode = codes[input.take(std::size(codes))];
    outcome.statusTellsFailure = input.take(2) == 0;
    outcome.picture = static_cast<RenderOutcome::Picture>(input.take(3));
    // povray names the scene as it was given: plainly, as "./axe.pov", or
    // by the path it read.
    const char* const names[] = {"axe.pov", "./axe.pov", "/dev/stdin", ""};
    // Braces evaluate their values from left to right, so the name's byte is always taken before
    // the last flag's.
    const torvek::RenderedScene scene{"/home/user/axes/axe.pov", names[input.take(4)],
                                      QStringLiteral("/home/user/axes/axe.png"),
                                      QStringLiteral("/home/user/axes"), input.take(2) == 0};
    const std::string log(input.rest());

    // Starts at a value the check below refuses, so a call that leaves the line unset is caught.
    int line = -1;
    const std::vector<std::string> lines = torvek::renderFailureLines(outcome, scene, log, line);
    check(line >= 0, "the line is 0 or a scene's line");
    for (const std::string& l : lines) check(!l.empty(), "no empty line is told");

    const bool ran = outcome.stage == RenderOutcome::Stage::Ran;
    const bool exitedWell = !outcome.signalled && outcome.exitCode == 0;
    const std::vector<torvek::PovrayMessage> errors = torvek::povrayErrors(log);
    if (!ran || !exitedWell) check(!lines.empty(), "a failed render says why");
    // Silence is asked for even when the log holds errors. It is not asked for when
    // statusTellsFailure is false, as an exit code of 0 then settles nothing.
    if (ran && exitedWell && outcome.statusTellsFailure &&
        outcome.picture == RenderOutcome::Picture::Placed)
        check(lines.empty(), "a render that succeeded says nothing");
    if (ran && outcome.picture == RenderOutcome::Picture::NotPlaced)
        check(!lines.empty(), "a picture not placed is told");
    // A clean exit whose status tells failure is left out, because errors in its log may go
    // untold. The count is a lower bound: other lines may stand beside povray's errors.
    if (ran && !(exitedWell && outcome.statusTellsFailure) && !errors.empty())
        check(lines.size() >= errors.size(), "each of povray's errors is told");
    if (line > 0) {
        bool named = false;
        for (const std::string& l : lines)
            named |=
                l.starts_with("File '" + scene.scenePath + "' line " + std::to_string(line) + ":");
        check(named, "the line pointed at is one the scene's error names");
    }
    return 0;
}

// Static, so that the one application object outlives this call and is there for every input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    return 0;
}
