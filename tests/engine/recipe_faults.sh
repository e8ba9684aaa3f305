#!/usr/bin/env bash
# The engine's recipe on a full disk and with an unwritable cache: it fails,
# names the step that failed, prints no folder and leaves nothing behind,
# neither a half engine nor its build folder. As root (each case mounts a
# tmpfs of its own); offline, from the source package kept beside a built
# engine.
#
#   recipe_faults.sh <engine/build-engine.sh> <a built Linux engine's folder>
set -euo pipefail
recipe=$1
engine=$2
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: mounting the test's tmpfs needs root"
    exit 77
fi
scratch=$(mktemp -d)
mounts=()
cleanup() {
    local m
    for m in "${mounts[@]}"; do umount -- "$m" 2>/dev/null || true; done
    rm -rf -- "$scratch"
}
trap cleanup EXIT

tmpfs() { # <folder> <size> [ro]
    mkdir -p -- "$1"
    mount -t tmpfs -o "size=$2${3:+,$3}" torvek-recipe-test "$1"
    mounts+=("$1")
}

# The unpacked source, for the offline cases.
dpkg-source -x --skip-patches "$(ls "$engine"/source/*.dsc)" "$scratch/src" >/dev/null 2>&1

status=0
# <case> <expected step> <command...>: the recipe must fail naming the step,
# print nothing on standard output and leave <case>'s folder empty.
expect_failure() {
    local name=$1 step=$2 left
    shift 2
    if "$@" >"$scratch/$name.out" 2>"$scratch/$name.err"; then
        echo "FAIL $name: the recipe succeeded"
        status=1
        return
    fi
    if ! grep -q "failed at: $step" "$scratch/$name.err"; then
        echo "FAIL $name: the messages do not name the step \"$step\":"
        tail -n 20 -- "$scratch/$name.err"
        status=1
    fi
    left=$(find "$scratch/$name" -mindepth 1 2>/dev/null | head -n 5)
    if [ -n "$left" ] || [ -s "$scratch/$name.out" ]; then
        echo "FAIL $name: left $left, printed $(cat -- "$scratch/$name.out")"
        status=1
    fi
    [ $status -ne 0 ] || echo "ok $name: $(grep "failed at" "$scratch/$name.err")"
}

# A disk too small for the source: the copy fails, nothing stays.
tmpfs "$scratch/full-disk" 16m
expect_failure full-disk "copying the source" \
    "$recipe" --platform linux --source "$scratch/src" --into "$scratch/full-disk/engine" --jobs 2

# A read-only cache: the build folder cannot be made.
tmpfs "$scratch/read-only-cache" 1m ro
expect_failure read-only-cache "making the build folder" \
    env XDG_CACHE_HOME="$scratch/read-only-cache" "$recipe" --platform linux --jobs 2

# A folder that holds no povray source.
mkdir -p "$scratch/not-povray" "$scratch/no-source"
expect_failure no-source "checking the source" \
    "$recipe" --platform linux --source "$scratch/not-povray" --into "$scratch/no-source/engine"
exit $status
