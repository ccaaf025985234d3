#!/usr/bin/env bash
# The real program on a private X server, looked at as a desktop and a
# student see it: the window's class and icon as the menu entry expects
# them; the control panel in the same place however "Scene" was reached;
# "Shader Difference" saying that nothing was compared while the student's
# shader does not build, and showing the comparison again once it does;
# and, started in a folder without its files, the texture's alert and
# nothing more.
#   desktop_test.sh <vexel> <run folder> <desktop entry>
set -euo pipefail
exe=$1
rundir=$2
desktop=$3
if [ -z "${VEXEL_DESKTOP_SESSION:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  status=0
  VEXEL_DESKTOP_SESSION=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
    bash "$0" "$exe" "$rundir" "$desktop" "$work" || status=$?
  exit $status
fi
work=$4
pictures=${VEXEL_E2E_PICTURES:-}
pids=()

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$pictures" ]; then
    mkdir -p "$pictures"
    import -window root "$pictures/desktop-failure.png" 2>/dev/null || true
  fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -s "$work/out.txt" ] && { echo "--- program output:" >&2; cat "$work/out.txt" >&2; }
  exit 1
}

shoot() { import -window root -crop 800x625+$X+$Y +repage "$work/shot.miff"; }
pixel() {
  convert "$work/shot.miff" -format \
    "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}
crop() { convert "$work/shot.miff" -crop "$3x$4+$1+$2" +repage "$5"; }
# Pixels of two pictures that differ at all.
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 | sed 's/ .*//' || true; }
# Pixels of a region of the last shot that are nearly white.
white_pixels() {
  convert "$work/shot.miff" -crop "$3x$4+$1+$2" +repage -channel RGB -separate -evaluate-sequence min \
    -threshold 80% -format "%[fx:int(mean*w*h+0.5)]" info:
}
eventually() {
  for _ in $(seq 60); do
    shoot
    "$@" && return 0
    sleep 0.3
  done
  return 1
}
within_20s() {
  for _ in $(seq 80); do
    "$@" && return 0
    sleep 0.25
  done
  return 1
}
picture() {
  [ -n "$pictures" ] || return 0
  mkdir -p "$pictures"
  convert "$work/shot.miff" "$pictures/$1.png"
}
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
# Opens the File menu and waits until its title shows the selection blue.
file_menu() {
  click 20 12
  menu_open() {
    local r g b
    read -r r g b <<<"$(pixel 8 12)"
    [ "$b" -gt 200 ] && [ "$r" -lt 120 ]
  }
  eventually menu_open || fail "the File menu did not open"
}

# A top-level window of the program other than its main window (the view
# is a window inside that one), at least 200 pixels wide: an alert. Its
# place is left in "alert".
alert_of() {
  local w geometry
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null || true)" = "Vexel Solution" ] && continue
    xwininfo -id "$w" -tree 2>/dev/null | grep -q "^ *Parent window id: .*(the root window)" ||
      continue
    # A window can go between the search and this question.
    geometry=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
    eval "$(sed 's/^/A_/' <<<"$geometry")"
    if [ "$A_WIDTH" -ge 200 ]; then
      alert="$A_X $A_Y $A_WIDTH $A_HEIGHT"
      return 0
    fi
  done
  return 1
}
dismiss_alert() {
  local ax ay aw ah
  read -r ax ay aw ah <<<"$alert"
  xdotool mousemove $((ax + 40)) $((ay + ah / 2)) key Return
}

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

# --- Started outside its folder: the texture alert, and no more -------------
mkdir -p "$work/elsewhere"
cd "$work/elsewhere"
"$exe" >"$work/elsewhere.txt" 2>"$work/elsewhere-errors.txt" &
pids+=($!)
stray=$!
within_20s alert_of "$stray" || fail "no alert when started in a folder without checkers.png"
grep -q "Cannot open curve file." "$work/elsewhere.txt" ||
  fail "'Cannot open curve file.' was not written while the program runs: $(cat "$work/elsewhere.txt")"
# The alert, "Failed to load texture checkers.png.", is all it says: once
# it is dismissed, the program goes on (its File menu opens, so whatever the
# load would have printed after the alert has been printed) and standard
# output holds nothing more.
dismiss_alert
alert_gone() { ! alert_of "$stray"; }
within_20s alert_gone || fail "Return did not dismiss the texture alert"
win=$(xdotool search --onlyvisible --pid "$stray" --name '^Vexel Solution$' 2>/dev/null | head -1 || true)
[ -n "$win" ] || fail "no main window after the texture alert"
eval "$(xdotool getwindowgeometry --shell "$win")"
file_menu
xdotool key Escape
[ "$(cat "$work/elsewhere.txt")" = "Cannot open curve file." ] ||
  fail "standard output holds more than the curve file's line: $(cat "$work/elsewhere.txt")"
kill "$stray"
wait "$stray" 2>/dev/null || true

# --- Started with a student shader that does not compile --------------------
cp -r "$rundir" "$work/run"
cd "$work/run"
cp shader.frag "$work/shader.frag.good"
printf 'this is not GLSL\n' >>shader.frag
"$exe" >"$work/out.txt" 2>&1 &
pid=$!
pids+=($pid)
win=""
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --name '^Vexel Solution$' 2>/dev/null | head -1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window titled 'Vexel Solution'"
eval "$(xdotool getwindowgeometry --shell "$win")"
within_20s alert_of "$pid" || fail "no alert for the broken student shader"
# Give it time to be drawn and take the keyboard.
sleep 1
dismiss_alert
gone() { ! alert_of "$pid"; }
within_20s gone || fail "Return did not dismiss the alert"

# --- Desktop identity ---
class=$(xprop -id "$win" WM_CLASS)
# Set through the toolkit before the window is mapped, which raises the
# first letter of the class part; the menu entry names that part.
[ "$class" = 'WM_CLASS(STRING) = "vexel", "Vexel"' ] || fail "window class: $class"
# -len: xprop reads only the first few kilobytes of a property otherwise.
icons=$(xprop -id "$win" -len 1000000 _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
[ "$icons" = "Icon (48 x 48) Icon (256 x 256) " ] || fail "window icons: '$icons'"
grep -qx "StartupWMClass=Vexel" "$desktop" || fail "the desktop entry names no StartupWMClass=Vexel"

# --- The same panel however "Scene" was reached ---
shoot
crop 0 125 250 500 "$work/panel-start.miff"
# Tree rows are 20 pixels apart from the first, "Scene", at 36; "Spot Light"
# is the fourth.
click 80 96
panel_changed() {
  crop 0 125 250 500 "$work/panel.miff"
  [ "$(differing_pixels "$work/panel-start.miff" "$work/panel.miff")" -gt 1000 ]
}
eventually panel_changed || fail "clicking 'Spot Light' did not show its controls"
click 80 36
panel_back() {
  crop 0 125 250 500 "$work/panel.miff"
  [ "$(differing_pixels "$work/panel-start.miff" "$work/panel.miff")" -eq 0 ]
}
eventually panel_back || fail "after Spot Light, 'Scene' shows its panel" \
  "$(differing_pixels "$work/panel-start.miff" "$work/panel.miff") pixels away from the first time"

# --- "Shader Difference" without the student's program ---
# The "Shader To Use:" column starts 357 pixels down (two check buttons,
# "Model Shape:" and its seven buttons, its own label); "Shader Difference"
# is its fourth button.
click 40 428
# A dark red band across the top of the view with white capitals in it.
not_compared() {
  local r g b
  read -r r g b <<<"$(pixel 790 30)"
  [ "$r" -ge 100 ] && [ "$r" -le 160 ] && [ "$g" -le 20 ] && [ "$b" -le 20 ] || return 1
  [ "$(white_pixels 250 25 550 64)" -ge 300 ]
}
eventually not_compared || fail "'Shader Difference' does not say that nothing was compared"
picture difference-not-compared

cp "$work/shader.frag.good" shader.frag
# File > Reload Textures and Shaders, by the keyboard from the open menu.
file_menu
xdotool key Down Down Down Down Return
compared() {
  local max
  max=$(convert "$work/shot.miff" -crop 550x64+250+25 +repage -format "%[fx:int(255*maxima)]" info:)
  [ "$max" -lt 10 ]
}
eventually compared || fail "after a reload that went through, the band over the difference stays"
alert_of "$pid" && fail "an alert came up for the fixed shader"

# --- File > Exit ---
file_menu
xdotool key Down Down Down Down Down Return
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "File > Exit did not end the program"
status=0
wait "$pid" || status=$?
[ $status -eq 0 ] || fail "exit status $status"
echo "desktop: class and icons, the panel after Spot Light, the difference's notice and its end," \
  "and the one alert of a program started elsewhere all behaved"
