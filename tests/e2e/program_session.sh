#!/usr/bin/env bash
# The session itself, run inside the private X server (see program_test.sh).
set -euo pipefail
exe=$1
work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

# Red, green, blue of one screen pixel, as "r g b" in 0..255.
pixel() {
  convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}
shoot() { import -window root "$work/shot.png"; }

cd "$work/run"
"$exe" >"$work/out.txt" 2>&1 &
pid=$!

win=""
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --name '^Vexel Solution$' 2>/dev/null | head -1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window titled 'Vexel Solution'"
eval "$(xdotool getwindowgeometry --shell "$win")"
[ "$WIDTH" = 800 ] && [ "$HEIGHT" = 625 ] || fail "window is ${WIDTH}x${HEIGHT}, not 800x625"
# Waits (up to about 20 s on a loaded machine) until the named check passes
# on a fresh screenshot.
eventually() {
  for _ in $(seq 40); do
    shoot
    "$@" && return 0
    sleep 0.5
  done
  return 1
}

# The view (x 250..800, y 25..625 of the window) shows the lit model in its
# middle and the cleared (black) background in its top rows.
model_drawn() {
  local r g b lit=0
  read -r r g b <<<"$(pixel $((X + 525)) $((Y + 30)))"
  [ $((r + g + b)) -lt 30 ] || return 1
  for dx in -40 -20 0 20 40; do
    read -r r g b <<<"$(pixel $((X + 525 + dx)) $((Y + 325)))"
    [ $((r + g + b)) -gt 120 ] && lit=$((lit + 1))
  done
  [ $lit -ge 3 ]
}
eventually model_drawn || fail "the view does not show the lit model over a cleared background"
# The tree shows the root model's item, selected (the toolkit's selection blue).
read -r r g b <<<"$(pixel $((X + 60)) $((Y + 38)))"
[ "$b" -gt 150 ] && [ $((b - r)) -gt 80 ] || fail "tree root item is not shown selected: $r $g $b"
view_signature() {
  convert "$work/shot.png" -crop 550x600+$((X + 250))+$((Y + 25)) +repage -format "%#" info:
}
before=$(view_signature)

# A left drag in the view turns the camera: the picture changes.
xdotool mousemove $((X + 500)) $((Y + 300)) mousedown 1
for i in $(seq 1 10); do xdotool mousemove $((X + 500 + i * 8)) $((Y + 300 + i * 3)); done
xdotool mouseup 1
view_changed() { [ "$(view_signature)" != "$before" ]; }
eventually view_changed || fail "dragging in the view did not change the picture"

# Escape does not close the program.
xdotool mousemove $((X + 500)) $((Y + 300)) key Escape
sleep 0.3
kill -0 $pid 2>/dev/null || fail "Escape ended the program"

# File > Exit, with the mouse: open the menu, then pick its last item.
xdotool mousemove $((X + 20)) $((Y + 12)) click 1
# An open menu shows its title in the selection blue.
file_menu_open() {
  local r g b
  read -r r g b <<<"$(pixel $((X + 8)) $((Y + 12)))"
  [ "$b" -gt 150 ] && [ $((b - r)) -gt 80 ]
}
eventually file_menu_open || fail "the File menu did not open"
# The File menu opens under the bar with rows about 21 pixels apart, the
# first centred 36 pixels below the window's top; "Exit" is the fifth.
xdotool mousemove $((X + 60)) $((Y + 36 + 4 * 21)) click 1
status=0
for _ in $(seq 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $pid 2>/dev/null && { kill $pid; fail "File > Exit did not end the program"; }
wait $pid || status=$?
[ $status -eq 0 ] || { cat "$work/out.txt" >&2; fail "exit status $status"; }
echo "e2e: window, view, drag, Escape and File > Exit all behaved"
