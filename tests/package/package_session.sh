#!/usr/bin/env bash
# The installed program started through its launcher, as the menu entry
# starts it, inside the private X server of package_test.sh: HOME, PATH and
# VEXEL_DATA_DIR point into the unpacked package.
#
#   package_session.sh UNPACKED_ROOT
set -euo pipefail
root=$1
tmp=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -s "$tmp/launch.err" ] && { echo "--- launcher output:" >&2; cat "$tmp/launch.err" >&2; }
  exit 1
}
export XDG_DATA_HOME=$tmp/xdg/data XDG_CONFIG_HOME=$tmp/xdg/config XDG_CACHE_HOME=$tmp/xdg/cache
unset VEXEL_WORKSPACE
ws=$HOME/vexel-workspace


shoot() { import -window root -crop 800x625+$X+$Y +repage "$tmp/shot.miff"; }
pixel() {
  convert "$tmp/shot.miff" -format \
    "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}
# The default scene as the end-to-end test sees it: the top of the view
# black (cleared), a bright round blob (the lit sphere) round the view's
# centre, the lit floor below it darker than the sphere.
default_view() {
  local max box bw bh bx by at r g b
  max=$(convert "$tmp/shot.miff" -crop 550x150+250+30 +repage -format "%[fx:int(255*maxima)]" info:)
  [ "$max" -lt 10 ] || return 1
  # An empty bounding box (nothing bright yet) makes convert complain.
  box=$(convert "$tmp/shot.miff" -crop 300x300+375+175 +repage -grayscale Average \
    -threshold 35% -format "%@" info: 2>/dev/null)
  read -r bw bh bx by <<<"$(tr 'x+' '  ' <<<"$box")"
  [ "$bw" -ge 30 ] && [ "$bw" -le 150 ] && [ "$bh" -ge 30 ] && [ "$bh" -le 150 ] || return 1
  [ $((bw - bh)) -le $((bw / 4)) ] && [ $((bh - bw)) -le $((bh / 4)) ] || return 1
  [ $((bx + bw / 2 - 150)) -le 30 ] && [ $((150 - bx - bw / 2)) -le 30 ] || return 1
  [ $((by + bh / 2 - 150)) -le 30 ] && [ $((150 - by - bh / 2)) -le 30 ] || return 1
  for at in "525 450" "300 600" "525 600" "780 600"; do
    read -r r g b <<<"$(pixel $at)"
    [ $((r + g + b)) -gt 60 ] && [ $((r + g + b)) -lt 300 ] || return 1
  done
}

# Starts the launcher as the menu entry does, waits for the window and the
# default scene, checks where the program runs, and closes it.
start_and_look() {
  local win="" _
  vexel-launch >"$tmp/launch.out" 2>"$tmp/launch.err" &
  pid=$!
  for _ in $(seq 150); do
    win=$(xdotool search --onlyvisible --pid "$pid" --name '^Vexel Solution$' 2>/dev/null |
      head -1 || true)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.2
  done
  [ -n "$win" ] || fail "no window titled 'Vexel Solution'"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  local seen=""
  for _ in $(seq 60); do
    shoot
    default_view && seen=1 && break
    sleep 0.3
  done
  [ -n "$seen" ] || fail "the window does not show the lit sphere over the floor"
  # The launcher replaced itself with the installed program, in the workspace.
  [ "$(readlink -f "/proc/$pid/exe")" = "$(readlink -f "$root/usr/bin/vexel")" ] ||
    fail "the process is $(readlink -f "/proc/$pid/exe"), not the installed vexel"
  [ "$(readlink -f "/proc/$pid/cwd")" = "$(readlink -f "$ws")" ] ||
    fail "the program runs in $(readlink -f "/proc/$pid/cwd"), not in $ws"
  [ "$(wc -l <"$tmp/launch.err")" -ge 1 ] && head -1 "$tmp/launch.err" | grep -qF "$ws" ||
    fail "the launcher's first line does not name the workspace"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

start_and_look
diff -r "$VEXEL_DATA_DIR" "$ws" >/dev/null || fail "the workspace is not a copy of the shipped files"
echo "first start: $(head -1 "$tmp/launch.err")"

echo "// edited by the student" >>"$ws/shader.frag"
cp "$ws/shader.frag" "$tmp/edited.frag"
rm "$ws/shader.vert"
start_and_look
cmp -s "$ws/shader.frag" "$tmp/edited.frag" || fail "the second start overwrote the edited shader.frag"
cmp -s "$ws/shader.vert" "$VEXEL_DATA_DIR/shader.vert" || fail "the deleted shader.vert did not come back"
echo "second start: the edit kept, the deleted file back"

