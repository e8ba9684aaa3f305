#!/usr/bin/env bash
# Torvek's tests under the compilers' run-time checks, each in a build
# folder of its own:
#
#   tools/sanitize.sh asan [REFERENCE]  the quick label under AddressSanitizer and
#                                       UndefinedBehaviorSanitizer (build-asan/)
#   tools/sanitize.sh tsan              the preview's, the render watch's and the
#                                       taskbar progress's tests under ThreadSanitizer
#                                       (build-tsan/)
#   tools/sanitize.sh fuzz [SECONDS]    every fuzz target for SECONDS each (20), side
#                                       by side, with libFuzzer (build-fuzz/, clang)
#
# REFERENCE is a build folder whose quick label names the programs to build
# (build/, when it has been built); without one the whole project is built.
# Any report fails: the checks halt on their first error, and a leak fails
# the program that leaked. tools/sanitizers/*.supp name what is not ours.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
supp=$root/tools/sanitizers

# Optimised a little and with line tables only: the checks' reports name
# the lines, and the folder builds in about two thirds of the time. The
# tests render with Torvek's own engine, as in the main build (built once
# per machine; the recipe answers at once after).
configure() {
    local folder=$1
    shift
    local engine
    engine=$(tools/linux-povray.sh --jobs "$jobs")
    cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="-O1 -g1 -DNDEBUG" \
        -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
        -DTORVEK_POVRAY_ENGINE="$engine" "$@"
}

# The programs the quick label of a built folder runs, by their names.
quick_programs() {
    ctest --test-dir "$1" -L quick --show-only=json-v1 | python3 -c '
import json, os, sys
folder = os.path.realpath(sys.argv[1]) + os.sep
names = set()
for test in json.load(sys.stdin)["tests"]:
    for word in test.get("command", []):
        if word.startswith(folder) and os.path.isfile(word) and os.access(word, os.X_OK):
            names.add(os.path.basename(word))
print("\n".join(sorted(names)))' "$1"
}

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp:report_signal_unsafe=0:die_after_fork=0"

case "${1:-}" in
    asan)
        reference=${2:-}
        if [ -n "$reference" ] && [ -f "$reference/CTestTestfile.cmake" ]; then
            programs=$(quick_programs "$reference" | paste -sd ';')
            configure build-asan -DTORVEK_SANITIZE=address,undefined \
                -DTORVEK_CHOSEN_PROGRAMS="$programs"
            cmake --build build-asan --parallel "$jobs" --target chosen_programs
        else
            configure build-asan -DTORVEK_SANITIZE=address,undefined -DTORVEK_CHOSEN_PROGRAMS=
            cmake --build build-asan --parallel "$jobs"
        fi
        ctest --test-dir build-asan -L quick --output-on-failure --parallel "$jobs"
        ;;
    tsan)
        configure build-tsan -DTORVEK_SANITIZE=thread -DTORVEK_CHOSEN_PROGRAMS="torvek_preview_renderer_test;torvek_preview_renderer_contract_test;torvek_render_watch_test;ui_taskbar_progress_test;live_preview_tests"
        cmake --build build-tsan --parallel "$jobs" --target chosen_programs
        ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" \
            -R '^(povray_preview_renderer.*|povray_render_watch|ui_taskbar_progress|ui_live_preview)$'
        ;;
    fuzz)
        seconds=${2:-20}
        configure build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DTORVEK_FUZZ=ON \
            -DTORVEK_FUZZ_SECONDS="$seconds"
        cmake --build build-fuzz --parallel "$jobs" --target fuzz_targets
        # Each target runs for its seconds however many cores there are: all
        # of them at once, so that the whole takes those seconds once.
        ctest --test-dir build-fuzz -L fuzz --output-on-failure --parallel 16
        ;;
    *)
        echo "usage: $0 asan [REFERENCE] | tsan | fuzz [SECONDS]" >&2
        exit 2
        ;;
esac
