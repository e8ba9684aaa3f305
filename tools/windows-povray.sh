#!/usr/bin/env bash
# POV-Ray's engine for Windows, built once per machine by the engine's
# recipe (engine/build-engine.sh, which says how); prints its folder.
#
#   tools/windows-povray.sh [--jobs N]
exec "$(dirname "${BASH_SOURCE[0]}")/../engine/build-engine.sh" --platform windows "$@"
