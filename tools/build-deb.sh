#!/usr/bin/env bash
# Builds Torvek's Debian packages from a copy of this tree and checks them.
# First the source package (format 3.0 (quilt)): Torvek's own tree as its
# upstream tarball, and POV-Ray's source, Debian's povray source package
# unpacked (POV-Ray's files as released, Debian's debian/ with its patches)
# as a second one (orig-povray-source), which the engine the package
# carries is built from. Then the binary package, built
# from that source package alone, unpacked afresh, with the network cut off
# (as root; a user namespace otherwise, where the system allows one). Puts
# the source and binary packages into OUTPUT, and checks them: the files
# and dependencies the package must have, lintian on both (errors fail), the
# desktop entry, the AppStream metainfo and the MIME type inside the
# package, and that a .pov file is offered to Torvek.
#
#   tools/build-deb.sh [OUTPUT]     (default: dist)
#
# Needs debhelper, dpkg-dev, fakeroot, lintian, appstream,
# desktop-file-utils, shared-mime-info and libglib2.0-bin (gio) besides the
# build dependencies of debian/control;
# "./build.sh package" installs them. POV-Ray's source is fetched with
# apt-get source (apt checks it against Debian's signed index), once per
# machine: it is kept in ${XDG_CACHE_HOME:-~/.cache}/torvek, where the
# engine's recipe keeps its copy too, which serves as well.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
output=$(mkdir -p "${1:-$root/dist}" && cd "${1:-$root/dist}" && pwd)
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
upstream=${version%-*}

step=""
work=""
source_lintian=""
on_exit() {
    local status=$?
    [ $status -eq 0 ] || echo "build-deb: failed at: ${step:-start} (status $status)" >&2
    if [ -n "$source_lintian" ]; then
        kill "$source_lintian" 2>/dev/null || true
        wait "$source_lintian" 2>/dev/null || true
    fi
    [ -z "$work" ] || rm -rf -- "$work"
    exit $status
}
trap on_exit EXIT
say() { echo "build-deb: $*"; }
fail() {
    echo "build-deb: $*" >&2
    exit 1
}
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
work=$(mktemp -d)

# POV-Ray's source: that of the installed povray, whose configuration
# files and include files the engine uses; else the one apt would install.
step="reading povray's version"
povray_deb_version=$(dpkg-query -W -f='${Status} ${source:Version}' povray 2>/dev/null |
    sed -n 's/^install ok installed //p')
if [ -z "$povray_deb_version" ]; then
    povray_deb_version=$(apt-cache policy povray | sed -n 's/^ *Candidate: //p')
    [ "$povray_deb_version" != "(none)" ] || povray_deb_version=""
fi
[ -n "$povray_deb_version" ] || fail "apt knows no povray package"
povray_version=${povray_deb_version#*:}
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/torvek"
povray_files="$cache_root/povray-source-$povray_version"
dsc="$povray_files/povray_$povray_version.dsc"
# The engine's recipe keeps the same files, as apt fetched them, beside
# the engine it built (engine/build-engine.sh): those do as well.
for engine_cache in "$cache_root"/povray-engine-linux-"$povray_version"-*; do
    if [ ! -f "$povray_files/.complete" ] && [ -f "$engine_cache/.complete" ] &&
        [ -f "$engine_cache/source/$(basename "$dsc")" ]; then
        dsc="$engine_cache/source/$(basename "$dsc")"
        break
    fi
done
if [ ! -f "$povray_files/.complete" ] && [ ! -f "$dsc" ]; then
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
        have_sources || fail "apt still knows no sources for bookworm main"
    fi
    step="downloading povray $povray_deb_version's source package"
    mkdir -p -- "$cache_root"
    fetched=$(mktemp -d "$cache_root/.povray-source.XXXXXX")
    (cd "$fetched" && apt-get source --download-only "povray=$povray_deb_version") \
        >"$work/fetch.log" 2>&1 || { tail -n 20 "$work/fetch.log" >&2; rm -rf -- "$fetched"; exit 1; }
    [ -f "$fetched/$(basename "$dsc")" ] || { rm -rf -- "$fetched"; fail "apt fetched no $(basename "$dsc")"; }
    touch "$fetched/.complete"
    rm -rf -- "$povray_files"
    mv -T -- "$fetched" "$povray_files"
fi

# dpkg-buildpackage writes into the tree and next to it, so it runs on a
# copy: the working tree and its parent stay as they are.
step="making the upstream tarballs"
tree="$work/torvek-$upstream"
mkdir "$tree"
tar -C "$root" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./dist --exclude='./obj-*' \
    --exclude=./povray-source --exclude=./debian/torvek --exclude=./debian/.debhelper \
    --exclude=./debian/torvek-engine -cf - . | tar -C "$tree" -xf -
# The same files always give the same tarballs: the names, owners and
# times are fixed.
reproducible_tar() {
    local folder=$1 name=$2 tarball=$3
    shift 3
    tar -C "$folder" --sort=name --owner=0 --group=0 --numeric-owner \
        --mtime="@$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp)" \
        --transform="s|^\.|$name|" "$@" -cf - . | gzip -n >"$tarball"
}
reproducible_tar "$tree" "torvek-$upstream" "$work/torvek_$upstream.orig.tar.gz" --exclude=./debian
# POV-Ray's own files as POV-Ray released them, and Debian's debian/ with
# its patches, which the engine's recipe applies when it builds.
dpkg-source -x --skip-patches "$dsc" "$work/povray" >"$work/povray-unpack.log" 2>&1 ||
    { cat "$work/povray-unpack.log" >&2; exit 1; }
reproducible_tar "$work/povray" povray-source "$work/torvek_$upstream.orig-povray-source.tar.gz"
mv -T -- "$work/povray" "$tree/povray-source"

step="building the source package"
(cd "$work" && dpkg-source -b "torvek-$upstream") >"$work/source.log" 2>&1 ||
    { tail -n 30 "$work/source.log" >&2; exit 1; }
rm -rf -- "$tree"

# The binary package comes from the source package alone, as a build
# machine gets it, and without the network: POV-Ray's source and
# everything else is in it.
step="unpacking the source package"
mkdir -- "$work/build"
dpkg-source -x "$work/torvek_$version.dsc" "$work/build/torvek-$upstream" >"$work/unpack.log" 2>&1 ||
    { cat "$work/unpack.log" >&2; exit 1; }
[ -f "$work/build/torvek-$upstream/povray-source/unix/configure.ac" ] ||
    fail "the source package unpacks without POV-Ray's source in povray-source/"
offline=()
if [ "$(id -u)" -eq 0 ]; then
    offline=(unshare --net --)
elif unshare --user --map-root-user --net true 2>/dev/null; then
    offline=(unshare --user --map-root-user --net --)
else
    say "cannot cut the network off here (no root, no user namespaces): building with it"
fi

# The machine may be shared: eight jobs at most.
step="building the binary package"
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
start=$(date +%s)
(cd "$work/build/torvek-$upstream" &&
    DEB_BUILD_OPTIONS="parallel=$jobs" "${offline[@]}" dpkg-buildpackage -b -us -uc) \
    >"$work/build.log" 2>&1 || {
    tail -n 50 "$work/build.log" >&2
    fail "dpkg-buildpackage failed"
}
say "built in $(($(date +%s) - start)) s${offline:+, offline}"
step="checking the packages"

rm -f -- "$output"/torvek_* "$output"/torvek-dbgsym_*
debs=("$work"/build/*.deb)
mv -- "${debs[@]}" "$work/torvek_$version.dsc" "$work/torvek_$version.debian.tar.xz" \
    "$work"/torvek_"$upstream".orig*.tar.gz "$output"/
deb="$output/torvek_${version}_$(dpkg --print-architecture).deb"
echo "build-deb: $deb"
# lintian on the source package takes longest: it runs meanwhile.
lintian --info --display-level ">=info" --fail-on error "$output/torvek_$version.dsc" \
    >"$work/lintian-source.log" 2>&1 &
source_lintian=$!

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
for path in /usr/bin/torvek /usr/libexec/torvek/povray /usr/libexec/torvek/torvek-render-keeper \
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
step="lintian on the binary package"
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
step="lintian on the source package"
status=0
wait "$source_lintian" || status=$?
source_lintian=""
cat "$work/lintian-source.log"
[ "$status" -eq 0 ] || fail "lintian found errors in the source package"
step=""
echo "build-deb: $deb and its source package are complete; lintian found no errors"
