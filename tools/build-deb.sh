#!/usr/bin/env bash
# Builds Torvek's Debian package (debian/, Release, with the plain tests) from
# a copy of this tree, puts the .deb files into OUTPUT, and checks them:
# the files and dependencies the package must have, lintian (errors fail),
# the desktop entry, the AppStream metainfo and the MIME type inside the
# package, and that a .pov file is offered to Torvek.
#
#   tools/build-deb.sh [OUTPUT]     (default: dist)
#
# Needs debhelper, dpkg-dev, fakeroot, lintian, appstream,
# desktop-file-utils, shared-mime-info and libglib2.0-bin (gio) besides the
# build dependencies of debian/control;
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
    /usr/share/mime/packages/org.torvek.Torvek.xml \
    /usr/share/man/man1/torvek.1.gz \
    /usr/share/doc/torvek/copyright \
    /usr/share/torvek/povray/jewels.inc \
    /usr/share/torvek/translations/torvek_{de,fr}.qm \
    /usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/org.torvek.Torvek.png; do
    grep -qxF "$path" <<<"$contents" || fail "$path is missing from the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in povray povray-includes libqt6widgets6 libqscintilla2-qt6-15; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "the package does not depend on $package: $depends"
done

# Qt's own texts (its buttons, its file dialog) in the user's language come
# from Qt's translations, which a user may leave out.
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in qt6-translations-l10n libqscintilla2-qt6-l10n; do
    grep -qE "(^|, )$package( |,|$)" <<<"$recommends" || fail "the package does not recommend $package: $recommends"
done

# Errors fail the build; warnings and notes are shown.
lintian --info --display-level ">=info" --fail-on error "$deb"

unpacked="$work/unpacked"
dpkg-deb -x "$deb" "$unpacked"
for size in 16 22 24 32 48 64 128 256; do
    icon="$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/org.torvek.Torvek.png"
    # Each check reads what a program said in full: `grep -q` would end at
    # the first match, and the program's next write would end it with
    # SIGPIPE, which pipefail takes for a failure.
    said=$(file -b "$icon")
    [[ "$said" == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] ||
        fail "$icon is not a $size x $size PNG with transparency: $said"
done
# The installed program finds its keeper and include folder beside itself
# only: no path of the package's build tree is in it.
for program in "$unpacked/usr/bin/torvek" "$unpacked"/usr/libexec/torvek/*; do
    if grep -aqF "$work" "$program"; then fail "$program names its build tree $work"; fi
done
desktop="$unpacked/usr/share/applications/org.torvek.Torvek.desktop"
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.torvek.Torvek.metainfo.xml"

# "Open with Torvek": the desktop entry takes a file and names the MIME type
# of POV-Ray scenes, which the package brings along. The package's folders
# alone, taken in as the triggers of shared-mime-info and
# desktop-file-utils take them in on installation, must give a .pov file
# that type, a sub-class of text/plain, and Torvek as its program (which
# GLib offers only when the program is on the PATH).
# The translations are whole: Qt's lconvert reads each back.
for language in de fr; do
    qm="$unpacked/usr/share/torvek/translations/torvek_$language.qm"
    said=$(/usr/lib/qt6/bin/lconvert -i "$qm" -of ts -o - 2>&1) || fail "$qm cannot be read: $said"
    [[ "$said" == *"<source>Do you want to Save?</source>"* ]] || fail "$qm lacks the save question"
done
grep -qxF 'Exec=torvek %f' "$desktop" || fail "the desktop entry does not start torvek on a file"
grep -qxF 'MimeType=text/x-povray;' "$desktop" || fail "the desktop entry names no text/x-povray"
mimes="$work/share"
mkdir "$mimes"
cp -r "$unpacked/usr/share/mime" "$unpacked/usr/share/applications" "$mimes"
said=$(XDG_DATA_DIRS="$mimes" XDG_DATA_HOME="$work/nowhere" update-mime-database "$mimes/mime" 2>&1) &&
    [ -z "$said" ] || fail "update-mime-database refused the MIME type: $said"
grep -qxF 'text/x-povray text/plain' "$mimes/mime/subclasses" || fail "text/x-povray is no sub-class of text/plain"
grep -qF '<comment>POV-Ray scene</comment>' "$mimes/mime/text/x-povray.xml" || fail "text/x-povray has no comment"
update-desktop-database "$mimes/applications"
printf '#include "colors.inc"\n' >"$work/axe.pov"
gio_env=(env PATH="$unpacked/usr/bin:$PATH" XDG_DATA_DIRS="$mimes" XDG_DATA_HOME="$work/nowhere"
    XDG_CONFIG_HOME="$work/nowhere" XDG_CONFIG_DIRS="$work/nowhere")
type=$("${gio_env[@]}" gio info -a standard::content-type "$work/axe.pov" | sed -n 's/^ *standard::content-type: //p')
[ "$type" = text/x-povray ] || fail "a .pov file is of type '$type', not text/x-povray"
said=$("${gio_env[@]}" gio mime text/x-povray 2>&1)
[[ "$said" == *org.torvek.Torvek.desktop* ]] || fail "Torvek is not offered for text/x-povray: $said"
echo "build-deb: $deb is complete; lintian found no errors"
