#!/usr/bin/env bash
# Builds POV-Ray's own Windows console engine from Debian's povray source
# package, once per machine, and prints the folder that holds it.
#
#   tools/windows-povray.sh [--jobs N]
#
# The source is unpacked without Debian's patches (those are for the Unix
# build) and built with Debian's MinGW-w64 in its posix-threads variant by
# our own build files in windows/engine/, against the libraries bundled in
# that source. The result is kept in a cache folder beside the Qt toolchain,
# named after the versions:
#
#   ${XDG_CACHE_HOME:-~/.cache}/torvek/windows-povray-<povray version>-mingw<v>-<recipe>
#
# where <recipe> is the start of the checksum of this script and of
# windows/engine/, so that changed build options build anew as well. It
# holds:
#
#   povray.exe   the engine, static and stripped
#   include/     POV-Ray's stock include files from the same source
#   licence/     POV-Ray's licence (AGPL-3), the bundled libraries' notices,
#                our build files, and a note on where the source is
#   source/      the source package's files as apt fetched them, for
#                whoever passes the engine on (the licence asks for them)
#
# A second run finds it and takes a second. The build happens in a
# temporary folder beside the cache and is renamed into place only when
# whole, so a failed or killed build leaves no half cache; a failure names
# its step. Nothing comes from outside Debian's archive.
#
# Progress goes to standard error; standard output is the folder alone.
set -euo pipefail

jobs=$(nproc)
while [ $# -gt 0 ]; do
    case "$1" in
        --jobs) jobs="$2"; shift 2 ;;
        --jobs=*) jobs="${1#--jobs=}"; shift ;;
        *) echo "usage: $0 [--jobs N]" >&2; exit 2 ;;
    esac
done
case "$jobs" in
    '' | *[!0-9]* | 0) echo "windows-povray: --jobs takes a number of jobs, not '$jobs'" >&2; exit 2 ;;
esac

tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
recipe_files=("$tree/tools/windows-povray.sh" "$tree/windows/engine/CMakeLists.txt"
    "$tree/windows/engine/include/compilers/mingw32.h" "$tree/windows/engine/README.txt")
triplet=x86_64-w64-mingw32
packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    dpkg-dev cmake ninja-build
)

step=""
work=""
on_exit() {
    local status=$?
    if [ $status -ne 0 ]; then
        echo "windows-povray: failed at: ${step:-start} (status $status)" >&2
        [ -n "$work" ] && echo "windows-povray: removing the unfinished $work" >&2
    fi
    [ -n "$work" ] && rm -rf -- "$work"
    exit $status
}
trap on_exit EXIT
say() { echo "windows-povray: $*" >&2; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

package_version() {
    dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null |
        sed -n 's/^install ok installed //p'
}

step="installing the missing Debian packages"
missing=()
for p in "${packages[@]}"; do
    [ -n "$(package_version "$p")" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    as_root apt-get update >&2
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y --no-install-recommends \
        "${missing[@]}" >&2
fi

# The source of the installed povray, so that the engine and the Linux
# renderer are the same version; else the one apt would install.
step="reading the versions"
povray_deb_version=$(dpkg-query -W -f='${Status} ${source:Version}' povray 2>/dev/null |
    sed -n 's/^install ok installed //p')
if [ -z "$povray_deb_version" ]; then
    povray_deb_version=$(apt-cache policy povray | sed -n 's/^ *Candidate: //p')
    [ "$povray_deb_version" = "(none)" ] && povray_deb_version=""
fi
povray_version=${povray_deb_version#*:}
mingw_version=$(package_version g++-mingw-w64-x86-64-posix)
mingw_version=${mingw_version//[^A-Za-z0-9.+~-]/_}
[ -n "$povray_version" ] && [ -n "$mingw_version" ] || {
    echo "windows-povray: cannot tell the versions of povray ($povray_deb_version)" \
        "and MinGW ($mingw_version)" >&2
    exit 1
}

recipe=$(cat -- "${recipe_files[@]}" | sha256sum | cut -c1-12)
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/torvek"
cache="$cache_root/windows-povray-$povray_version-mingw$mingw_version-$recipe"
if [ -f "$cache/.complete" ]; then
    step=""
    echo "$cache"
    exit 0
fi

say "building POV-Ray $povray_version for Windows into $cache (-j$jobs)"
mkdir -p -- "$cache_root"
work=$(mktemp -d "$cache_root/.windows-povray-build.XXXXXX")
out="$work/engine"
log="$work/build.log"
started=$(date +%s)
mkdir -p -- "$out/include" "$out/licence/build" "$out/source"

# A build step's own output goes to the log, and its end to standard error
# when it fails.
quietly() {
    if ! "$@" >>"$log" 2>&1; then
        echo "windows-povray: the last lines of the log:" >&2
        tail -n 40 -- "$log" >&2
        return 1
    fi
}

# deb-src for bookworm main, when apt knows no source packages yet.
step="adding Debian's source packages to apt"
have_sources() {
    apt-get indextargets --format '$(CREATED_BY) $(CODENAME) $(COMPONENT)' |
        grep -qx 'Sources bookworm main'
}
if ! have_sources; then
    say "adding deb-src for bookworm main in /etc/apt/sources.list.d/torvek-deb-src.sources"
    printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
        'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
        as_root tee /etc/apt/sources.list.d/torvek-deb-src.sources >/dev/null
    as_root apt-get update >&2
    have_sources || { echo "windows-povray: apt still knows no sources for bookworm main" >&2; exit 1; }
fi

# apt checks each file against the signed Sources index. The files are kept
# as fetched: they are the engine's corresponding source.
step="downloading povray $povray_deb_version's source package"
(cd "$out/source" && quietly apt-get source --download-only "povray=$povray_deb_version")
dsc="$out/source/povray_$povray_version.dsc"
[ -f "$dsc" ] || { echo "windows-povray: apt fetched no $(basename "$dsc")" >&2; exit 1; }

step="unpacking povray $povray_deb_version"
quietly dpkg-source -x --skip-patches "$dsc" "$work/src"

step="configuring the engine"
quietly cmake -S "$tree/windows/engine" -B "$work/build" -G Ninja \
    -DPOVRAY_SOURCE="$work/src" \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
    -DCMAKE_C_COMPILER=$triplet-gcc-posix -DCMAKE_CXX_COMPILER=$triplet-g++-posix

step="building the engine"
quietly cmake --build "$work/build" --parallel "$jobs"

# Only Windows' own DLLs: the engine runs from any folder, alone.
step="checking the engine's imports"
imports=$($triplet-objdump -p "$work/build/povray.exe" | sed -n 's/^\tDLL Name: //p' | sort -f | tr '\n' ' ')
say "povray.exe imports $imports"
for dll in $imports; do
    case "${dll,,}" in
        kernel32.dll | msvcrt.dll | user32.dll) ;;
        *) echo "windows-povray: povray.exe imports $dll, which Windows does not have" >&2; exit 1 ;;
    esac
done

step="gathering the engine, its include files and its licence"
cp -- "$work/build/povray.exe" "$out/povray.exe"
cp -- "$work/src/distribution/include/"* "$out/include/"
cp -- "$work/src/LICENSE" "$out/licence/AGPL-3.0.txt"
cp -- "$work/src/debian/copyright" "$out/licence/copyright-debian.txt"
cp -- "$work/src/libraries/boost/LICENSE_1_0.txt" "$out/licence/boost-LICENSE_1_0.txt"
cp -- "$work/src/libraries/png/LICENSE" "$out/licence/libpng-LICENSE.txt"
cp -- "$work/src/libraries/jpeg/README" "$out/licence/libjpeg-README.txt"
cp -- "$work/src/libraries/tiff/COPYRIGHT" "$out/licence/libtiff-COPYRIGHT.txt"
cp -- "$work/src/libraries/zlib/README" "$out/licence/zlib-README.txt"
cp -- "$tree/tools/windows-povray.sh" "$out/licence/build/windows-povray.sh"
cp -a -- "$tree/windows/engine/." "$out/licence/build/engine/"
{
    cat -- "$tree/windows/engine/README.txt"
    printf '\nThis build: povray %s, MinGW-w64 %s, recipe %s.\n' \
        "$povray_deb_version" "$mingw_version" "$recipe"
    printf 'The source package files (SHA-256):\n'
    (cd "$out/source" && sha256sum -- *)
} | sed 's/$/\r/' >"$out/licence/README.txt"

step="putting the engine in place"
printf 'POV-Ray %s (povray %s), MinGW-w64 %s\nbuilt in %s s with -j%s\n' \
    "$povray_version" "$povray_deb_version" "$mingw_version" \
    "$(($(date +%s) - started))" "$jobs" >"$out/.complete"
rm -rf -- "$cache"
mv -T -- "$out" "$cache"
say "done in $(($(date +%s) - started)) s: $cache"
step=""
echo "$cache"
