// POV-Ray's progress lines as a pipe gives them: the same bytes read whole
// and read in pieces cut anywhere give the same progress, and a progress
// never counts more pixels done than there are.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "povray/render/RenderProgress.h"

using torvek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    torvek::fuzz::Input input(data, size);
    const std::size_t piece = input.take(64) + 1;
    const std::size_t seed = input.take(256);
    const std::string_view bytes = input.rest();

    torvek::ProgressLines whole;
    const bool wholeChanged = whole.add(bytes);
    check(whole.done() >= 0 && whole.done() <= whole.total(), "done within total");
    check(wholeChanged == (whole.total() > 0), "a progress is told once it came");

    // Pieces of varying size, from 0 bytes up to `piece` and a few more.
    torvek::ProgressLines pieces;
    bool changed = false;
    std::size_t at = 0;
    for (std::size_t turn = seed; at < bytes.size(); ++turn) {
        const std::size_t n = std::min(bytes.size() - at, (turn * 7 + 3) % (piece + 3));
        const std::int64_t before = pieces.done(), beforeTotal = pieces.total();
        const bool now = pieces.add(bytes.substr(at, n));
        if (pieces.done() != before || pieces.total() != beforeTotal)
            check(now, "a piece that moved the progress tells so");
        check(pieces.done() <= pieces.total(), "done within total, piece by piece");
        changed |= now;
        at += n;
    }
    check(pieces.done() == whole.done() && pieces.total() == whole.total(),
          "read in pieces as read whole");
    check(changed == wholeChanged, "pieces tell a progress as the whole does");
    return 0;
}
