#!/usr/bin/env bash
# Starts the real program from a copy of its run folder on a private X server
# and uses it the way a person would: looks at the window, picks items in the
# tree, drags a slider and the view, uses the menus, saves files through the
# real file chooser, breaks and fixes the student shader, and leaves through
# "File > Exit". With VEXEL_E2E_PICTURES=<folder> it also keeps screenshots
# there (the default view, the wireframe cylinder, the alert).
set -euo pipefail
exe=$1
rundir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$rundir" "$work/run"
# The file chooser keeps its recently used files and settings here, not in
# the user's home.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
# Not exec: the trap removes the copy when the session ends.
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$(dirname "$0")/program_session.sh" "$exe" "$work"
