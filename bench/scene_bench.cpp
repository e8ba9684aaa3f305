/*
 * Times composing a scene's text against copying the finished text, for both blade types with and
 * without the gem, so the gap within a pair shows what composing costs beyond the copy.
 */
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "scene/SceneGenerator.h"

namespace {

using torvek::AxeDesign;
using torvek::BladeType;
using torvek::SceneGenerator;

// Fields other than these two keep their defaults, so variants differ in nothing else.
AxeDesign variant(BladeType bladeType, bool gemOnTop) {
    AxeDesign design;
    design.bladeType = bladeType;
    design.gemOnTop = gemOnTop;
    return design;
}

// Building the scene for one variant of the initial design.
void composeScene(benchmark::State& state, BladeType bladeType, bool gemOnTop) {
    const AxeDesign design = variant(bladeType, gemOnTop);
    for (auto _ : state) {
        std::optional<std::string> scene = SceneGenerator::composeScene(design);
        // Keeps the compiler from dropping the unused result; its destruction falls inside the
        // timed loop too.
        benchmark::DoNotOptimize(scene);
    }
    // Composes once more, after timing has stopped, just for the length: 1000 iterations of a
    // 5000-byte scene count as 5,000,000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(SceneGenerator::composeScene(design)->size()));
}

// The floor: copying a finished string of the same length, which costs the
// same one allocation and one pass over the bytes.
void copyPrebuilt(benchmark::State& state, BladeType bladeType, bool gemOnTop) {
    // Composed before the loop, so only the copying is timed.
    const std::string prebuilt = *SceneGenerator::composeScene(variant(bladeType, gemOnTop));
    for (auto _ : state) {
        std::string copy = prebuilt;
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(prebuilt.size()));
}

// The second argument only labels the result, as in composeScene/SingleWithGem; keep the arguments
// after it equal within a pair, or the two rates no longer compare.
BENCHMARK_CAPTURE(composeScene, SingleWithGem, BladeType::Single, true);
BENCHMARK_CAPTURE(copyPrebuilt, SingleWithGem, BladeType::Single, true);
BENCHMARK_CAPTURE(composeScene, SingleWithoutGem, BladeType::Single, false);
BENCHMARK_CAPTURE(copyPrebuilt, SingleWithoutGem, BladeType::Single, false);
BENCHMARK_CAPTURE(composeScene, DoubleWithGem, BladeType::Double, true);
BENCHMARK_CAPTURE(copyPrebuilt, DoubleWithGem, BladeType::Double, true);
BENCHMARK_CAPTURE(composeScene, DoubleWithoutGem, BladeType::Double, false);
BENCHMARK_CAPTURE(copyPrebuilt, DoubleWithoutGem, BladeType::Double, false);

}  // namespace

BENCHMARK_MAIN();
