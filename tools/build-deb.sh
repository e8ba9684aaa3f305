#!/usr/bin/env bash
# Builds Torvek's Debian package (debian/, Release, without the tests) from
# a copy of this tree, puts the .deb files into OUTPUT, and checks them:
# the files and dependencies the package must have, lintian (errors fail),
# and the desktop entry and the AppStream metainfo inside the package.
#
#   tools/build-deb.sh [OUTPUT]     (default: dist)
#
# Needs debhelper, dpkg-dev, fakeroot, lintian, appstream and
# desktop-file-utils besides the build dependencies of debian/control;
# "./build.sh package" installs them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
output=$(mkdir -p "${1:-$root/dist}" && cd "${1:-$root/dist}" && pwd)
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# dpkg-buildpackage writes into the tree and next to it, so it runs on a
# copy: the working tree and its parent stay as they are.
source="$work/torvek-$version"
mkdir "$source"
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./dist --exclude='./obj-*' \
    --exclude=./debian/torvek --exclude=./debian/.debhelper -cf - . | tar -C "$source" -xf -

# The machine may be shared: eight jobs at most.
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
start=$(date +%s)
(cd "$source" &&
    DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc) \
    >"$work/build.log" 2>&1 || {
    tail -n 50 "$work/build.log" >&2
    echo "build-deb: dpkg-buildpackage failed" >&2
    exit 1
}
echo "build-deb: built in $(($(date +%s) - start)) s"

debs=("$work"/*.deb)
mv "${debs[@]}" "$output"/
deb="$output/torvek_${version}_$(dpkg --print-architecture).deb"
echo "build-deb: $deb"

fail() {
    echo "build-deb: $*" >&2
    exit 1
}
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
for path in /usr/bin/torvek \
    /usr/share/applications/org.torvek.Torvek.desktop \
    /usr/share/metainfo/org.torvek.Torvek.metainfo.xml \
    /usr/share/man/man1/torvek.1.gz \
    /usr/share/doc/torvek/copyright \
    /usr/share/torvek/povray/jewels.inc \
    /usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/org.torvek.Torvek.png; do
    grep -qxF "$path" <<<"$contents" || fail "$path is missing from the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in povray povray-includes libqt6widgets6 libqscintilla2-qt6-15; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "the package does not depend on $package: $depends"
done

# Errors fail the build; warnings and notes are shown.
lintian --info --display-level ">=info" --fail-on error "$deb"

unpacked="$work/unpacked"
dpkg-deb -x "$deb" "$unpacked"
for size in 16 22 24 32 48 64 128 256; do
    icon="$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/org.torvek.Torvek.png"
    file -b "$icon" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" ||
        fail "$icon is not a $size x $size PNG with transparency: $(file -b "$icon")"
done
desktop-file-validate "$unpacked/usr/share/applications/org.torvek.Torvek.desktop"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.torvek.Torvek.metainfo.xml"
echo "build-deb: $deb is complete; lintian found no errors"
