#!/usr/bin/env bash
# Builds Torvek's POV-Ray engine: POV-Ray 3.7's own console program from
# Debian's povray source package, with the patches in engine/patches/ that
# replace POV-Ray's built-in waits by waits that end when the work does.
#
#   engine/build-engine.sh --platform linux|windows [--jobs N]
#       fetches the source with apt-get source (checked by apt against the
#       signed index), builds it once per machine and prints the folder:
#       ${XDG_CACHE_HOME:-~/.cache}/torvek/povray-engine-<platform>-<version>-<recipe>
#   engine/build-engine.sh --platform linux --source DIR --into DIR [--jobs N]
#       builds offline from an unpacked povray source package (as
#       dpkg-source -x unpacks it, debian/ included, with or without
#       Debian's patches applied) into DIR, which must not exist yet or be
#       empty (the Debian package's build).
#
# <recipe> is the start of a checksum over everything in engine/ and the
# versions of the compiler and of the libraries built against, so that a
# changed patch or tool builds anew.
#
# Linux: povray is the unix console program (vfe/unix), with Debian's own
# patch series applied first and configured as Debian's debian/rules
# configures it: it reads /etc/povray/3.7/povray.conf and povray.ini and
# ~/.povray/3.7/, and the I/O restrictions hold as in Debian's povray. The
# folder holds povray, licence/ and source/ (the source package's files as
# fetched and our patches: the engine's corresponding source).
# Windows: POV-Ray's Windows console program (vfe/win/console), built with
# MinGW-w64 by engine/windows/CMakeLists.txt against the libraries bundled
# in the source, without Debian's patches (those are for the Unix build).
# The folder holds povray.exe, include/, licence/ and source/.
#
# The build happens in a temporary folder beside its destination and is
# renamed into place only when whole, so a failed or killed build leaves
# nothing behind; a failure names its step. Progress goes to standard error;
# standard output is the folder alone.
set -euo pipefail

usage() {
    echo "usage: $0 --platform linux|windows [--jobs N]" >&2
    echo "       $0 --platform linux --source DIR --into DIR [--jobs N]" >&2
    exit 2
}

platform=""
jobs=$(nproc)
source_dir=""
into=""
while [ $# -gt 0 ]; do
    case "$1" in
        --platform) [ $# -ge 2 ] || usage; platform="$2"; shift 2 ;;
        --platform=*) platform="${1#--platform=}"; shift ;;
        --jobs) [ $# -ge 2 ] || usage; jobs="$2"; shift 2 ;;
        --jobs=*) jobs="${1#--jobs=}"; shift ;;
        --source) [ $# -ge 2 ] || usage; source_dir="$2"; shift 2 ;;
        --source=*) source_dir="${1#--source=}"; shift ;;
        --into) [ $# -ge 2 ] || usage; into="$2"; shift 2 ;;
        --into=*) into="${1#--into=}"; shift ;;
        *) usage ;;
    esac
done
case "$platform" in
    linux | windows) ;;
    *) echo "build-engine: --platform takes linux or windows, not '$platform'" >&2; exit 2 ;;
esac
case "$jobs" in
    '' | *[!0-9]* | 0) echo "build-engine: --jobs takes a number of jobs, not '$jobs'" >&2; exit 2 ;;
esac
if [ -n "$source_dir" ] || [ -n "$into" ]; then
    [ -n "$source_dir" ] && [ -n "$into" ] || usage
    [ "$platform" = linux ] || {
        echo "build-engine: --source and --into build the Linux engine only" >&2
        exit 2
    }
fi

engine_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
me="build-engine ($platform)"
say() { echo "$me: $*" >&2; }

step=""
work=""
on_exit() {
    local status=$?
    if [ $status -ne 0 ]; then
        echo "$me: failed at: ${step:-start} (status $status)" >&2
        [ -n "$work" ] && echo "$me: removing the unfinished $work" >&2
    fi
    [ -n "$work" ] && rm -rf -- "$work"
    exit $status
}
trap on_exit EXIT

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

package_version() {
    dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null |
        sed -n 's/^install ok installed //p'
}

# What each platform's build needs from Debian (Debian's povray build
# dependencies for Linux; MinGW-w64 for Windows).
if [ "$platform" = linux ]; then
    packages=(
        build-essential autoconf automake autoconf-archive pkg-config dpkg-dev patch
        libpng-dev zlib1g-dev libx11-dev libxt-dev libice-dev libjpeg-dev libtiff-dev
        libboost-thread-dev libopenexr-dev libsdl1.2-dev libxpm-dev
    )
    tool_packages=(g++ libboost-thread-dev libopenexr-dev libsdl1.2-dev libpng-dev libtiff-dev libjpeg-dev)
else
    triplet=x86_64-w64-mingw32
    packages=(
        g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
        dpkg-dev cmake ninja-build patch
    )
    tool_packages=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)
fi

step="installing the missing Debian packages"
missing=()
for p in "${packages[@]}"; do
    [ -n "$(package_version "$p")" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    [ -z "$source_dir" ] || {
        echo "$me: the build needs ${missing[*]}" >&2
        exit 1
    }
    say "installing ${missing[*]}"
    as_root apt-get update >&2
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y --no-install-recommends \
        "${missing[@]}" >&2
fi

# The recipe: every file of engine/ and the versions of the tools.
step="reading the recipe"
recipe=$(
    {
        (cd "$engine_dir" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
        for p in "${tool_packages[@]}"; do printf '%s %s\n' "$p" "$(package_version "$p")"; done
    } | sha256sum | cut -c1-12
)

# The patches of engine/patches/series for this platform, in order: a line
# is a patch's name, then the platforms it is for (none: all).
patches=()
while read -r name platforms; do
    case "$name" in '' | '#'*) continue ;; esac
    if [ -z "$platforms" ] || [[ " $platforms " == *" $platform "* ]]; then
        patches+=("$name")
    fi
done <"$engine_dir/patches/series"

# A build step's own output goes to the log, and its end to standard error
# when it fails.
quietly() {
    if ! "$@" >>"$log" 2>&1; then
        echo "$me: the last lines of the log:" >&2
        tail -n 40 -- "$log" >&2
        return 1
    fi
}

# Applies Debian's patch series where dpkg-source has not: a patch that
# dpkg-source applied is listed in the tree's quilt record
# (.pc/applied-patches); without a record the tree is taken as unpatched
# (dpkg-source -x --skip-patches, or the plain upstream tree with debian/).
debian_patches() {
    local src=$1 name
    [ -f "$src/debian/patches/series" ] || return 0
    while read -r name _; do
        case "$name" in '' | '#'*) continue ;; esac
        if [ -f "$src/.pc/applied-patches" ] && grep -qxF -- "$name" "$src/.pc/applied-patches"; then
            continue
        fi
        step="applying Debian's patch $name"
        quietly patch -d "$src" -p1 -N -f --no-backup-if-mismatch <"$src/debian/patches/$name"
    done <"$src/debian/patches/series"
}

our_patches() {
    local src=$1 name
    for name in "${patches[@]}"; do
        step="applying our patch $name"
        quietly patch -d "$src" -p1 -N -f --fuzz=0 --no-backup-if-mismatch <"$engine_dir/patches/$name"
    done
}

licence_texts() {
    local src=$1 out=$2
    mkdir -p -- "$out/licence/patches"
    cp -- "$src/LICENSE" "$out/licence/AGPL-3.0.txt"
    cp -- "$src/debian/copyright" "$out/licence/copyright-debian.txt"
    cp -- "$engine_dir/patches/series" "${patches[@]/#/$engine_dir/patches/}" "$out/licence/patches/"
}

# The unix console program, configured and built as Debian's debian/rules
# does (dh_auto_configure's options, Debian's hardening flags and -O3, the
# system's libraries rather than the bundled ones).
build_linux() {
    local src=$1 out=$2 version=$3
    debian_patches "$src"
    our_patches "$src"

    step="configuring the engine"
    (
        cd "$src"
        cd unix/config
        for ax in *.m4; do
            if [ ! -h "$ax" ] && [ -f "/usr/share/aclocal/$ax" ]; then
                mv -- "$ax" "$ax.dist"
                ln -s -- "/usr/share/aclocal/$ax" "$ax"
            fi
        done
    )
    if [ -d "$src/libraries" ] && [ ! -d "$src/libraries.donotuse" ]; then
        mv -- "$src/libraries" "$src/libraries.donotuse"
    fi
    (cd "$src/unix" && quietly ./prebuild.sh)
    local cxxflags ldflags cppflags multiarch
    cxxflags="$(cd "$src" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS) -O3"
    cppflags=$(cd "$src" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
    ldflags=$(cd "$src" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    (cd "$src" && quietly ./configure --build="$multiarch" --prefix=/usr \
        '--includedir=${prefix}/include' '--mandir=${prefix}/share/man' \
        '--infodir=${prefix}/share/info' --sysconfdir=/etc --localstatedir=/var \
        --disable-option-checking --disable-silent-rules "--libdir=\${prefix}/lib/$multiarch" \
        --runstatedir=/run --disable-maintainer-mode --disable-dependency-tracking \
        --disable-optimiz --disable-strip --with-boost-thread=boost_thread \
        "COMPILED_BY=Torvek's developers from Debian's povray $version, with Torvek's patches" \
        CXXFLAGS="$cxxflags" CPPFLAGS="$cppflags" LDFLAGS="$ldflags")
    sed -i '/CXXFLAGS/s/ -ffile-prefix-map=[^ ]* / /' "$src/unix/config.h"

    step="building the engine"
    (cd "$src" && quietly make -j"$jobs")

    step="checking the engine"
    quietly "$src/unix/povray" --version

    step="gathering the engine and its licence"
    mkdir -p -- "$out"
    cp -- "$src/unix/povray" "$out/povray"
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$out/povray"
    licence_texts "$src" "$out"
    sed "s/@VERSION@/$version/; s/@RECIPE@/$recipe/" "$engine_dir/linux/README.txt" >"$out/licence/README.txt"
}

build_windows() {
    local src=$1 out=$2 version=$3
    our_patches "$src"

    step="configuring the engine"
    quietly cmake -S "$engine_dir/windows" -B "$work/build" -G Ninja \
        -DPOVRAY_SOURCE="$src" \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
        -DCMAKE_C_COMPILER=$triplet-gcc-posix -DCMAKE_CXX_COMPILER=$triplet-g++-posix

    step="building the engine"
    quietly cmake --build "$work/build" --parallel "$jobs"

    # Only Windows' own DLLs: the engine runs from any folder, alone.
    step="checking the engine's imports"
    local imports dll
    imports=$($triplet-objdump -p "$work/build/povray.exe" | sed -n 's/^\tDLL Name: //p' | sort -f | tr '\n' ' ')
    say "povray.exe imports $imports"
    for dll in $imports; do
        case "${dll,,}" in
            kernel32.dll | msvcrt.dll | user32.dll) ;;
            *) echo "$me: povray.exe imports $dll, which Windows does not have" >&2; exit 1 ;;
        esac
    done

    step="gathering the engine, its include files and its licence"
    mkdir -p -- "$out/include" "$out/licence/build"
    cp -- "$work/build/povray.exe" "$out/povray.exe"
    cp -- "$src/distribution/include/"* "$out/include/"
    licence_texts "$src" "$out"
    cp -- "$src/libraries/boost/LICENSE_1_0.txt" "$out/licence/boost-LICENSE_1_0.txt"
    cp -- "$src/libraries/png/LICENSE" "$out/licence/libpng-LICENSE.txt"
    cp -- "$src/libraries/jpeg/README" "$out/licence/libjpeg-README.txt"
    cp -- "$src/libraries/tiff/COPYRIGHT" "$out/licence/libtiff-COPYRIGHT.txt"
    cp -- "$src/libraries/zlib/README" "$out/licence/zlib-README.txt"
    cp -- "$engine_dir/build-engine.sh" "$out/licence/build/build-engine.sh"
    cp -a -- "$engine_dir/windows/." "$out/licence/build/windows/"
    {
        cat -- "$engine_dir/windows/README.txt"
        printf '\nThis build: povray %s, MinGW-w64 %s, recipe %s.\n' \
            "$version" "$(package_version g++-mingw-w64-x86-64-posix)" "$recipe"
        printf 'The source package files (SHA-256):\n'
        (cd "$out/source" && sha256sum -- *)
    } | sed 's/$/\r/' >"$out/licence/README.txt"
}

started=$(date +%s)

# Offline, from an unpacked source, into a folder of the caller's.
if [ -n "$source_dir" ]; then
    step="checking the source"
    [ -f "$source_dir/vfe/unix/unixconsole.cpp" ] && [ -f "$source_dir/debian/changelog" ] || {
        echo "$me: $source_dir holds no unpacked povray source package" >&2
        exit 1
    }
    version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
    if [ -e "$into" ] && [ -n "$(ls -A -- "$into")" ]; then
        echo "$me: $into is not empty" >&2
        exit 1
    fi
    parent=$(dirname -- "$into")
    mkdir -p -- "$parent"
    say "building POV-Ray $version for Linux into $into (-j$jobs)"
    work=$(mktemp -d "$parent/.povray-engine-build.XXXXXX")
    log="$work/build.log"
    step="copying the source"
    cp -a -- "$source_dir/." "$work/src/"
    build_linux "$work/src" "$work/engine" "$version"
    step="putting the engine in place"
    printf 'POV-Ray %s, recipe %s\nbuilt in %s s with -j%s\n' \
        "$version" "$recipe" "$(($(date +%s) - started))" "$jobs" >"$work/engine/.complete"
    [ -d "$into" ] && rmdir -- "$into"
    mv -T -- "$work/engine" "$into"
    say "done in $(($(date +%s) - started)) s: $into"
    step=""
    echo "$into"
    exit 0
fi

# The source of the installed povray, so that the engine and Debian's povray
# are the same version; else the one apt would install.
step="reading the versions"
povray_deb_version=$(dpkg-query -W -f='${Status} ${source:Version}' povray 2>/dev/null |
    sed -n 's/^install ok installed //p')
if [ -z "$povray_deb_version" ]; then
    povray_deb_version=$(apt-cache policy povray | sed -n 's/^ *Candidate: //p')
    [ "$povray_deb_version" = "(none)" ] && povray_deb_version=""
fi
povray_version=${povray_deb_version#*:}
[ -n "$povray_version" ] || {
    echo "$me: cannot tell the version of povray" >&2
    exit 1
}

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/torvek"
cache="$cache_root/povray-engine-$platform-$povray_version-$recipe"
if [ -f "$cache/.complete" ]; then
    step=""
    echo "$cache"
    exit 0
fi

say "building POV-Ray $povray_version into $cache (-j$jobs)"
step="making the build folder"
mkdir -p -- "$cache_root"
work=$(mktemp -d "$cache_root/.povray-engine-build.XXXXXX")
out="$work/engine"
log="$work/build.log"
mkdir -p -- "$out/source"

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
    have_sources || { echo "$me: apt still knows no sources for bookworm main" >&2; exit 1; }
fi

# apt checks each file against the signed Sources index. The files are kept
# as fetched: with our patches they are the engine's corresponding source.
step="downloading povray $povray_deb_version's source package"
(cd "$out/source" && quietly apt-get source --download-only "povray=$povray_deb_version")
dsc="$out/source/povray_$povray_version.dsc"
[ -f "$dsc" ] || { echo "$me: apt fetched no $(basename "$dsc")" >&2; exit 1; }

step="unpacking povray $povray_deb_version"
quietly dpkg-source -x --skip-patches "$dsc" "$work/src"

if [ "$platform" = linux ]; then
    build_linux "$work/src" "$out" "$povray_deb_version"
else
    build_windows "$work/src" "$out" "$povray_deb_version"
fi
mkdir -p -- "$out/source/patches"
cp -- "$engine_dir/patches/series" "${patches[@]/#/$engine_dir/patches/}" "$out/source/patches/"

step="putting the engine in place"
printf 'POV-Ray %s (povray %s), recipe %s\nbuilt in %s s with -j%s\n' \
    "$povray_version" "$povray_deb_version" "$recipe" \
    "$(($(date +%s) - started))" "$jobs" >"$out/.complete"
rm -rf -- "$cache"
mv -T -- "$out" "$cache"
say "done in $(($(date +%s) - started)) s: $cache"
step=""
echo "$cache"
