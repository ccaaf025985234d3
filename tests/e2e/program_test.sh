#!/usr/bin/env bash
# Starts the real program from a copy of its run folder on a private X server
# and uses it the way a person would: looks at the window, drags in the view,
# opens the menus with the mouse and leaves through "File > Exit".
set -euo pipefail
exe=$1
rundir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$rundir" "$work/run"
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$(dirname "$0")/program_session.sh" "$exe" "$work"
