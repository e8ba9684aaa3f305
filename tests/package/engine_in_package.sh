#!/usr/bin/env bash
# The engine in the Debian package works as Debian's povray does: unpacked
# from the package, it renders a scene whose include file povray.ini's
# library path finds, with the same pixels as Debian's povray, and writes
# where the scene says; it reads the user's own ~/.povray/3.7/povray.ini,
# and povray.conf's I/O settings decide its reads and writes exactly as
# they decide Debian's povray's.
#
#   engine_in_package.sh PACKAGE.deb WORK renders|settings
#
# "renders": the scene, its pixels and its write into the current folder;
# "settings": the user's povray.ini, and a write and a read outside every
# permitted path of povray.conf (in a folder of the test's own in
# /var/tmp), which the engine must do or refuse as Debian's povray does.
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

[ "$what" = settings ] || fail "renders or settings, not '$what'"

# The user's povray.ini: a library path to a folder of the user's own.
mkdir -p -- "$work/home/.povray/3.7" "$work/home/lib"
printf '#declare Own_Colour = rgb <0.2, 0.4, 0.9>;\n' >"$work/home/lib/own.inc"
printf 'Library_Path=%s\n' "$work/home/lib" >"$work/home/.povray/3.7/povray.ini"
cat >own.pov <<'SCENE'
#version 3.7;
#include "own.inc"
camera { location <0, 1, -4> look_at 0 }
light_source { <2, 4, -3> color rgb 1 }
sphere { 0, 1 pigment { color Own_Colour } }
SCENE
run "$engine" +Iown.pov +Oown.png || { cat "$work/said" >&2; fail "the engine did not find own.inc through ~/.povray/3.7/povray.ini"; }

# A write and a read outside povray.conf's permitted paths: the same outcome
# as Debian's povray, for each.
printf '#declare Outside_Colour = rgb 1;\n' >"$outside/outside.inc"
cat >outside.pov <<SCENE
#version 3.7;
#include "$outside/outside.inc"
camera { location <0, 1, -4> look_at 0 }
sphere { 0, 1 pigment { color Outside_Colour } }
SCENE
outcome() {
    if run "$@"; then echo done; else echo refused; fi
}
for check in "write lit.pov +O$outside/written" "read outside.pov +Oread"; do
    set -- $check
    mine=$(outcome "$engine" +I"$2" "$3-engine.png")
    debians=$(outcome /usr/bin/povray +I"$2" "$3-debian.png")
    [ "$mine" = "$debians" ] ||
        fail "a $1 outside povray.conf's permitted paths: the engine $mine it, Debian's povray $debians it"
done
echo "engine_in_package: the packaged engine reads the user's povray.ini and povray.conf as Debian's povray does"
