#!/usr/bin/env bash
# The engine in the Debian package works as Debian's povray does: unpacked
# from the package, it renders a scene whose include file povray.ini's
# library path finds, with the same pixels as Debian's povray; it writes
# where Debian's povray.conf lets it (the current folder), and refuses to
# write where it does not.
#
#   engine_in_package.sh PACKAGE.deb WORK renders|restrictions
#
# "renders": the scene, its pixels and its write into the current folder;
# "restrictions": the refused write. WORK is emptied first. The refused
# write goes to a folder of the test's own in /var/tmp, which no permitted
# path of Debian's povray.conf covers.
set -euo pipefail

deb=$1
work=$(realpath -m -- "$2")
what=$3
fail() {
    echo "engine_in_package: $*" >&2
    exit 1
}
[ -f "$deb" ] || fail "no package $deb"
[ -f /etc/povray/3.7/povray.conf ] || fail "Debian's povray is not installed: no /etc/povray/3.7/povray.conf"
compare=$(command -v compare) || fail "ImageMagick's compare is not installed (imagemagick)"

rm -rf -- "$work"
mkdir -p -- "$work/home" "$work/scene"
outside=$(mktemp -d /var/tmp/torvek-package-test.XXXXXX)
trap 'rm -rf -- "$outside"' EXIT
case "$(realpath "$outside")/" in
    /tmp/* | "$(realpath "$work/home")"/*) fail "$outside lies in a folder povray.conf lets POV-Ray write to" ;;
esac
dpkg-deb -x "$deb" "$work/unpacked"
engine="$work/unpacked/usr/libexec/torvek/povray"
[ -x "$engine" ] || fail "the package has no engine at /usr/libexec/torvek/povray"

cd "$work/scene"
cat >lit.pov <<'SCENE'
#version 3.7;
#include "colors.inc"
global_settings { assumed_gamma 1.0 }
#fopen Note "note.txt" write
#write (Note, "written by the scene\n")
#fclose Note
camera { location <0, 1, -4> look_at 0 }
light_source { <2, 4, -3> color White }
sphere { 0, 1 pigment { color Orange } finish { phong 0.6 } }
plane { y, -1 pigment { checker color Gray50 color White } }
SCENE
run() {
    local program=$1
    shift
    env -i PATH=/usr/bin:/bin HOME="$work/home" "$program" -D +W64 +H48 +WT1 "$@" >/dev/null 2>"$work/said"
}

if [ "$what" = renders ]; then
run "$engine" +Ilit.pov +Oengine.png || { cat "$work/said" >&2; fail "the engine failed on a plain scene"; }
[ "$(cat note.txt)" = "written by the scene" ] || fail "the scene's note in the current folder is not there"
run /usr/bin/povray +Ilit.pov +Odebian.png || { cat "$work/said" >&2; fail "Debian's povray failed"; }
differing=$("$compare" -metric AE engine.png debian.png null: 2>&1) || true
[ "$differing" = 0 ] || fail "the engine's picture differs from Debian's povray's in $differing pixels"
echo "engine_in_package: the packaged engine renders as Debian's povray does"
exit 0
fi

[ "$what" = restrictions ] || fail "renders or restrictions, not '$what'"
if run "$engine" +Ilit.pov +O"$outside/refused.png"; then
    fail "the engine wrote $outside/refused.png, where povray.conf permits no writing"
fi
[ ! -e "$outside/refused.png" ] || fail "the engine failed, but left $outside/refused.png"
grep -qiE "prohibit write access|not permitted" "$work/said" || {
    cat "$work/said" >&2
    fail "the engine did not say that povray.conf forbids the write"
}
echo "engine_in_package: the packaged engine keeps povray.conf's restrictions"
