#!/usr/bin/env bash
# Takes docs/window.png: the real program in a private Xvfb, with the double
# blade, a gem and a haft length of 3.5 chosen and the scene generated (the
# save question answered No).
# With "preview" it takes docs/preview.png instead: the live preview turned
# on (View > Live Preview), the double blade, a gem and "Gold_Metal" typed as
# the blade texture, once the preview has come.
# Usage: tools/take-screenshot.sh [torvek binary] [output png] [preview]
set -euo pipefail
binary=${1:-build/ui/torvek}
mode=${3:-window}
if [ "$mode" = preview ]; then output=${2:-docs/preview.png}; else output=${2:-docs/window.png}; fi
work=$(mktemp -d)
# The tests' own X server helper: it stops Xvfb when its input is closed.
coproc xserver { exec python3 "$(dirname "$0")/../tests/support/private_x_server.py" --screen 1024x768x24; }
xserver_in=${xserver[1]}
trap 'kill "${app:-}" 2>/dev/null || true; exec {xserver_in}>&-; wait; rm -rf "$work"' EXIT
read -r display <&"${xserver[0]}"
export DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$work" XDG_RUNTIME_DIR="$work"
"$binary" >/dev/null 2>&1 &
app=$!
window=
for _ in $(seq 50); do
    window=$(xdotool search --name '^Torvek$' 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
done
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
menu=$((HEIGHT - 422))
click() { xdotool mousemove --window "$window" "$1" $(($2 + menu)) click --repeat "${3:-1}" --delay 150 1; sleep 0.3; }
if [ "$mode" = preview ]; then
    # There is no window manager: give the window the input focus directly.
    xdotool windowfocus --sync "$window"
    xdotool key alt+v; sleep 0.5
    xdotool key l; sleep 0.3   # Live Preview on
    click 130 38      # Double Blade
    click 185 82      # Yes: a gem on top
    click 80 82       # the blade texture's text
    xdotool key ctrl+a; xdotool type --delay 50 Gold_Metal
    sleep 3           # the preview renders
    xdotool mousemove --window "$window" 5 5; sleep 0.3
else
    click 130 38      # Double Blade
    click 185 82      # Yes: a gem on top
    click 218 197 3   # the whole part of the haft length, three steps down
    click 230 197 5   # its tenths, five steps down
    click 344 115     # the picture button
    xdotool key Return; sleep 0.5   # "Do you want to Save?" No
    xdotool key Return; sleep 0.5   # the "Sorry" box
fi
import -window "$window" "$output"
echo "wrote $output"
