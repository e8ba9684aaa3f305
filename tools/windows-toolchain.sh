#!/usr/bin/env bash
# Builds Qt and QScintilla for 64-bit Windows from Debian's own source
# packages, once per machine, and prints the folder that holds them (a Qt
# prefix with QScintilla installed into it).
#
#   tools/windows-toolchain.sh [--jobs N]
#
# Debian has no Qt for MinGW, but it has Qt's and QScintilla's sources. Both
# are unpacked without Debian's patches (those are for Linux), built with
# Debian's MinGW-w64 in its posix-threads variant, against Debian's own Qt
# of the same version as the host Qt (for moc, rcc, uic and qmake), and kept
# in a cache folder named after the versions:
#
#   ${XDG_CACHE_HOME:-~/.cache}/torvek/windows-toolchain-qt<v>-qsci<v>-mingw<v>-<recipe>
#
# where <recipe> is the start of this script's own checksum, so that changed
# build options build anew as well. A second run finds it and takes seconds;
# another version of any of them, or another recipe, builds anew. The build happens in a temporary folder beside the cache and
# is renamed into place only when whole, so a failed or killed build leaves
# no half cache. Nothing comes from outside Debian's archive.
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

triplet=x86_64-w64-mingw32
# The tools the build and the Windows tests need; the host Qt must be the
# version that is built.
packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    wine64 nsis dpkg-dev cmake ninja-build make
    qt6-base-dev qt6-base-dev-tools
)

step=""
work=""
on_exit() {
    local status=$?
    if [ $status -ne 0 ]; then
        echo "windows-toolchain: failed at: ${step:-start} (status $status)" >&2
        [ -n "$work" ] && echo "windows-toolchain: removing the unfinished $work" >&2
    fi
    [ -n "$work" ] && rm -rf -- "$work"
    exit $status
}
trap on_exit EXIT
say() { echo "windows-toolchain: $*" >&2; }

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

# The versions that name the cache. The sources are the host Qt's own
# version; QScintilla's is the one Debian has.
step="reading the versions"
qt_deb_version=$(package_version qt6-base-dev)
qt_version=${qt_deb_version%%+*}
qsci_deb_version=$(apt-cache policy libqscintilla2-qt6-dev |
    sed -n 's/^ *Candidate: //p')
if [ -z "$qsci_deb_version" ] || [ "$qsci_deb_version" = "(none)" ]; then
    qsci_deb_version=$(apt-cache showsrc qscintilla2 2>/dev/null | sed -n 's/^Version: //p' | head -n 1)
fi
qsci_version=${qsci_deb_version%%+*}
mingw_version=$(package_version g++-mingw-w64-x86-64-posix)
mingw_version=${mingw_version//[^A-Za-z0-9.+~-]/_}
[ -n "$qt_version" ] && [ -n "$qsci_version" ] && [ -n "$mingw_version" ] || {
    echo "windows-toolchain: cannot tell the versions of Qt ($qt_version)," \
        "QScintilla ($qsci_version) and MinGW ($mingw_version)" >&2
    exit 1
}

recipe=$(sha256sum -- "${BASH_SOURCE[0]}" | cut -c1-12)
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/torvek"
cache="$cache_root/windows-toolchain-qt$qt_version-qsci$qsci_version-mingw$mingw_version-$recipe"
if [ -f "$cache/.complete" ]; then
    step=""
    echo "$cache"
    exit 0
fi

# Qt alone, once it is built and installed whole, is kept under a name of
# its own, so that a failure in QScintilla's build does not cost Qt's; it is
# no toolchain until QScintilla is in it, and goes when the toolchain is
# whole.
qt_stage="$cache_root/.windows-qt$qt_version-mingw$mingw_version-$recipe"

say "building Qt $qt_version and QScintilla $qsci_version for Windows into $cache (-j$jobs)"
mkdir -p -- "$cache_root"
work=$(mktemp -d "$cache_root/.windows-toolchain-build.XXXXXX")
prefix="$work/prefix"
log="$work/build.log"
started=$(date +%s)

# A build step's own output goes to the log, and its end to standard error
# when it fails.
quietly() {
    if ! "$@" >>"$log" 2>&1; then
        echo "windows-toolchain: the last lines of the log:" >&2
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
    have_sources || { echo "windows-toolchain: apt still knows no sources for bookworm main" >&2; exit 1; }
fi

# apt checks each file against the signed Sources index; Debian's patches
# are for Linux and stay out.
source_package() {
    local package=$1 version=$2 into=$3
    mkdir -p -- "$work/download"
    (cd "$work/download" && quietly apt-get source --download-only "$package=$version")
    quietly dpkg-source -x --skip-patches "$work/download/${package}_${version#*:}.dsc" "$into"
    rm -rf -- "$work/download"
}

if [ -f "$qt_stage/.complete" ]; then
    say "Qt $qt_version for Windows is already built: $qt_stage"
else
    step="downloading and unpacking qt6-base $qt_deb_version"
    source_package qt6-base "$qt_deb_version" "$work/qtbase-src"

    # The least that Torvek needs: Core, Gui, Widgets and PrintSupport (for
    # QScintilla), the Windows platform plugin and the Windows Vista style.
    # Debian's tarball lacks Qt's wintab folder, hence no tablet events.
    step="configuring Qt $qt_version for Windows"
    qt_features=(
        -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_testlib=OFF -DFEATURE_xml=OFF
        -DFEATURE_concurrent=OFF -DFEATURE_tabletevent=OFF
    )
    quietly cmake -S "$work/qtbase-src" -B "$work/qtbase-build" -G Ninja \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
        -DCMAKE_C_COMPILER=$triplet-gcc-posix -DCMAKE_CXX_COMPILER=$triplet-g++-posix \
        -DCMAKE_RC_COMPILER=$triplet-windres \
        -DCMAKE_FIND_ROOT_PATH=/usr/$triplet -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
        -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
        -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(uname -m)-linux-gnu/cmake \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DQT_BUILD_BENCHMARKS=OFF -DQT_BUILD_MANUAL_TESTS=OFF \
        "${qt_features[@]}"

    step="building Qt $qt_version for Windows"
    quietly cmake --build "$work/qtbase-build" --parallel "$jobs"

    step="installing Qt $qt_version"
    quietly cmake --install "$work/qtbase-build"
    rm -rf -- "$work/qtbase-build" "$work/qtbase-src"
    echo "Qt $qt_version (qt6-base $qt_deb_version), MinGW-w64 $mingw_version" >"$work/qt/.complete"
    rm -rf -- "$qt_stage"
    mv -T -- "$work/qt" "$qt_stage"
    say "Qt built in $(($(date +%s) - started)) s"
fi

step="copying Qt $qt_version into the new toolchain"
cp -a -- "$qt_stage" "$prefix"
rm -f -- "$prefix/.complete"

step="downloading and unpacking qscintilla2 $qsci_deb_version"
source_package qscintilla2 "$qsci_deb_version" "$work/qsci-src"

# QScintilla builds with qmake: the build machine's qmake with the Windows
# Qt's settings (bin/target_qt.conf, as Qt's bin/qmake script does, which
# would split arguments with blanks). Those settings name the folder Qt was
# built in, so they are pointed here first. Its mkspec names the tools
# without the posix variant's suffix and the target's prefix, so they are
# given before the mkspec's compiler check runs.
step="configuring QScintilla $qsci_version for Windows"
# point_qmake_at <Qt's folder> [<the folder it will be>]
point_qmake_at() {
    sed -i -e 's|^HostPrefix=.*|HostPrefix=/usr|' -e "s|^HostData=.*|HostData=${2:-$1}|" \
        "$1/bin/target_qt.conf"
}
point_qmake_at "$prefix"
mkdir -p -- "$work/qsci-build"
(cd "$work/qsci-build" && quietly /usr/lib/qt6/bin/qmake -qtconf "$prefix/bin/target_qt.conf" \
    "$work/qsci-src/src/qscintilla.pro" \
    CONFIG+=release CONFIG-=debug_and_release CONFIG-=debug \
    -early \
    "QMAKE_CC=$triplet-gcc-posix" "QMAKE_CXX=$triplet-g++-posix" \
    "QMAKE_LINK=$triplet-g++-posix" "QMAKE_LINK_C=$triplet-gcc-posix" \
    "QMAKE_LIB=$triplet-ar -rc" "QMAKE_RC=$triplet-windres" "QMAKE_STRIP=$triplet-strip" \
    "QMAKE_OBJCOPY=$triplet-objcopy" "QMAKE_NM=$triplet-nm -P")

step="building QScintilla $qsci_version for Windows"
quietly make -C "$work/qsci-build" -j"$jobs"

step="installing QScintilla $qsci_version into the new toolchain"
quietly make -C "$work/qsci-build" install
[ -f "$prefix/lib/libqscintilla2_qt6.a" ] || [ -f "$prefix/lib/libqscintilla2_qt6.dll.a" ] || {
    echo "windows-toolchain: QScintilla's install put no libqscintilla2_qt6 in $prefix/lib" >&2
    exit 1
}
rm -rf -- "$work/qsci-build" "$work/qsci-src"

step="putting the toolchain in place"
printf 'Qt %s (qt6-base %s), QScintilla %s (qscintilla2 %s), MinGW-w64 %s\nbuilt in %s s with -j%s\n' \
    "$qt_version" "$qt_deb_version" "$qsci_version" "$qsci_deb_version" "$mingw_version" \
    "$(($(date +%s) - started))" "$jobs" >"$prefix/.complete"
rm -rf -- "$cache"
point_qmake_at "$prefix" "$cache"
mv -T -- "$prefix" "$cache"
rm -rf -- "$qt_stage"
say "done in $(($(date +%s) - started)) s: $cache"
step=""
echo "$cache"
