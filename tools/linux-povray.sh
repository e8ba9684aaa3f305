#!/usr/bin/env bash
# Torvek's POV-Ray engine for Linux, built once per machine by the engine's
# recipe (engine/build-engine.sh, which says how); prints its folder.
#
#   tools/linux-povray.sh [--jobs N]
exec "$(dirname "${BASH_SOURCE[0]}")/../engine/build-engine.sh" --platform linux "$@"
