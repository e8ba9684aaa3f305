#!/usr/bin/env bash
# A failed engine build names its step and leaves no cache, whole or half:
# tools/windows-povray.sh (engine/build-engine.sh) run into an empty cache with one tool made to
# fail (a stand-in for it first on PATH), for each step in the table.
#
#   failed_build.sh <tools/windows-povray.sh>
set -euo pipefail
script=$1
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT

# <case> <tool that fails> <step that must be named>
cases=(
    "download apt-get downloading povray"
    "compile x86_64-w64-mingw32-g++-posix building the engine"
)
status=0
for entry in "${cases[@]}"; do
    read -r name tool step <<<"$entry"
    bin="$scratch/$name/bin"
    cache="$scratch/$name/cache"
    mkdir -p -- "$bin" "$cache"
    real=$(command -v "$tool")
    # apt-get fails only to fetch the source; the compiler only on the
    # engine's own files (the unpacked source in the build folder), so that
    # CMake's checks of the compiler pass.
    case "$name" in
        download) condition='[ "$1" = source ]' ;;
        compile) condition='case "$*" in *"/.povray-engine-build."*"/src/"*) true ;; *) false ;; esac' ;;
    esac
    printf '#!/bin/sh\nif %s; then echo "%s: made to fail" >&2; exit 1; fi\nexec %s "$@"\n' \
        "$condition" "$tool" "$real" >"$bin/$tool"
    chmod +x -- "$bin/$tool"

    if PATH="$bin:$PATH" XDG_CACHE_HOME="$cache" "$script" --jobs 2 \
        >"$scratch/$name/out" 2>"$scratch/$name/err"; then
        echo "FAIL $name: the build succeeded with $tool failing"
        status=1
        continue
    fi
    if ! grep -q "failed at: $step" "$scratch/$name/err"; then
        echo "FAIL $name: the messages do not name the step \"$step\":"
        tail -n 20 -- "$scratch/$name/err"
        status=1
    fi
    left=$(find "$cache" -mindepth 2 -maxdepth 2 2>/dev/null || true)
    if [ -n "$left" ] || [ -s "$scratch/$name/out" ]; then
        echo "FAIL $name: left $left, printed $(cat -- "$scratch/$name/out")"
        status=1
    fi
    [ $status -eq 0 ] && echo "ok $name: $(grep "failed at" "$scratch/$name/err")"
done
exit $status
