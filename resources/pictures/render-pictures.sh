#!/usr/bin/env bash
# Renders Torvek's pictures with POV-Ray from the scenes that Torvek itself
# composes (tests/scene/torvek_scene_print) and our include folder
# (resources/povray):
#
#   resources/pictures/1blade.png   114 x 213, single blade, no gem
#   resources/pictures/2blade.png   114 x 213, double blade, Ruby gem
#   resources/pictures/torvek.png    32 x 32, window icon: an Amethyst gem
#                                    floating over a mottled gold band
#   resources/icons/hicolor/NxN/apps/org.torvek.Torvek.png
#                                   16 to 256 px, the desktop icons: the same
#                                   gem and band on a transparent background
#   docs/single-gem.png, docs/single.png, docs/double-gem.png, docs/double.png
#                                   320 x 240, the initial design as a user
#                                   renders it, for docs/renders.md
#
# The PNG files are committed, so building Torvek never needs POV-Ray; run
# this again only to remake them. Needs cmake, a C++ compiler, povray and
# ImageMagick's convert.
#
#   resources/pictures/render-pictures.sh [build-folder]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-pictures}
include="$root/resources/povray"

# The print tool is built with the tests.
cmake -S "$root" -B "$build" -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" --target torvek_scene_print >/dev/null
print="$build/tests/scene/torvek_scene_print"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The window pictures stand on a flat RGB(191,191,191). POV-Ray 3.7 would
# gamma-encode the background colour (and brighten the whole axe) on the
# way into the file; with File_Gamma=1.0 the colours are written as the
# scene gives them, as older POV-Ray versions did, so the background comes
# out exactly 191 and the wood stays dark.
grey='rgb <191,191,191>/255'
linear=File_Gamma=1.0

# render OUTPUT WIDTH HEIGHT CAMERA "POVRAY-OPTIONS..." -- SCENE-ARGS...
# CAMERA, if not empty, is written after the composed scene: POV-Ray uses
# the last camera of a scene, so it replaces the scene's own one.
render() {
    local output=$1 width=$2 height=$3 camera=$4
    local -a options=()
    read -r -a options <<<"$5"
    shift 5
    [ "$1" = "--" ] && shift

    "$print" "$@" >"$work/scene.pov"
    [ -z "$camera" ] || printf '\n%s\n' "$camera" >>"$work/scene.pov"

    if ! (cd "$work" && povray +Iscene.pov +Oscene.png +FN +W"$width" +H"$height" -D -P \
            +L"$include" "${options[@]}") >"$work/povray.log" 2>&1; then
        cat "$work/povray.log" >&2
        echo "render-pictures: povray failed for $output" >&2
        exit 1
    fi
    # 8-bit RGB without alpha (or with it, where POV-Ray was asked for it
    # with +UA) and without the time, text and gamma chunks, so the same
    # scene always gives the same file. The pixel values are kept as
    # POV-Ray wrote them: ImageMagick would otherwise read a file written
    # with File_Gamma=1.0 as linear light and re-encode it.
    local format=PNG24
    [[ " ${options[*]} " == *" +UA "* ]] && format=PNG32
    mkdir -p "$(dirname "$output")"
    convert "$work/scene.png" -set colorspace sRGB -strip -define png:exclude-chunks=date,time "$format:$output"
    echo "$output: $(file -b "$output")"
}

# The axe upright, its full height (foot at -6.2, blade tips at 2.24)
# filling the 114 x 213 picture.
axe_camera='camera { orthographic location <0, -1.98, -20> look_at <0, -1.98, 0>
  right x*8.6*114/213 up y*8.6 }'

render "$root/resources/pictures/1blade.png" 114 213 "$axe_camera" "+A0.05 +AM2 +R3 $linear" \
    -- single --back-color "$grey"
render "$root/resources/pictures/2blade.png" 114 213 "$axe_camera" "+A0.05 +AM2 +R3 $linear" \
    -- double --gem Ruby --back-color "$grey"

# The icon: the Amethyst gem exactly as an axe carries it, seen from above
# at an angle so its facets show, floating over a broad gold band with dark
# mottles. It keeps POV-Ray's usual output gamma, which shows the gold
# brighter; "rgb 0.521" is the linear value that this gamma turns into 191.
gold_band='box { <-0.74, -0.2, -0.12>, <0.74, 0.2, 0.12>
  texture {
    pigment { granite scale 0.45
      color_map { [0.00 rgb <1.00, 0.78, 0.18>] [0.50 rgb <0.90, 0.66, 0.10>]
                  [0.62 rgb <0.30, 0.18, 0.03>] [0.74 rgb <0.10, 0.06, 0.01>]
                  [0.86 rgb <0.90, 0.66, 0.10>] [1.00 rgb <1.00, 0.80, 0.25>] } }
    finish { ambient 0.3 diffuse 0.7 specular 0.5 roughness 0.03 metallic }
  }
  translate 0.72*y }'
icon_camera='camera { orthographic location <0, 6.5, -7> look_at <0, 1.2, 0>
  right x*1.75 up y*1.75 }'
render "$root/resources/pictures/torvek.png" 32 32 "$gold_band
$icon_camera" "+A0.05 +AM2 +R3" -- gem-only --gem Amethyst --back-color "rgb 0.521"

# The desktop icons: the same picture with POV-Ray's alpha output. POV-Ray
# 3.7 keeps an opaque background opaque even then, so the background is
# given full transmission: everything but the gem and the band is
# transparent.
for size in 16 22 24 32 48 64 128 256; do
    render "$root/resources/icons/hicolor/${size}x${size}/apps/org.torvek.Torvek.png" "$size" "$size" \
        "$gold_band
$icon_camera" "+A0.05 +AM2 +R3 +UA" -- gem-only --gem Amethyst --back-color "rgbt <0.521, 0.521, 0.521, 1>"
done

# The manual's pictures (docs/renders.md): the scene exactly as Torvek
# writes it, with POV-Ray's default settings.
render "$root/docs/single-gem.png" 320 240 "" "+A0.1" -- single --gem Ruby
render "$root/docs/single.png" 320 240 "" "+A0.1" -- single
render "$root/docs/double-gem.png" 320 240 "" "+A0.1" -- double --gem Ruby
render "$root/docs/double.png" 320 240 "" "+A0.1" -- double
