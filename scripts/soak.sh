#!/usr/bin/env bash
# Soak run: builds the program in Release and drives it for ten minutes (or
# the number of seconds given) on a private X server, only through the X
# server as a person would: animation on, "Shader Difference" chosen in the
# panel, the quality cycled through the View menu, a reload every few
# seconds, and a ray export and an image export through the real file
# chooser every minute. Samples the program's resident memory and fails when
# it grows by more than 5% after the first minute, or when the program dies,
# stops drawing, or an export does not produce its file.
#
#   scripts/soak.sh          # ten minutes
#   scripts/soak.sh 120      # two minutes
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--session" ]; then
  seconds=${1:-600}
  bash "$top/scripts/setup.sh"
  build="$top/build-soak"
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target vexel
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp -r "$top/run" "$work/run"
  mkdir -p "$work/out" "$work/xdg"
  # A private X server on a display number it picks itself (-displayfd), so
  # no other server starting at the same moment can take the same number.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.txt" &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { cat "$work/xvfb.txt" >&2; echo "soak: Xvfb did not start" >&2; exit 1; }
  status=0
  DISPLAY=":$(cat "$work/display")" XDG_DATA_HOME="$work/xdg" XDG_RUNTIME_DIR="$work/xdg" \
    bash "$0" --session "$build/app/vexel" "$work" "$seconds" || status=$?
  exit $status
fi

# ---- inside the private X server ----
exe=$2
work=$3
seconds=$4
pid=""
fail() {
  echo "soak: FAIL: $*" >&2
  [ -s "$work/program.txt" ] && { echo "--- program output:" >&2; tail -20 "$work/program.txt" >&2; }
  if [ -f "$work/shot.png" ]; then
    cp "$work/shot.png" /tmp/soak-failure.png
    echo "soak: the last screenshot is in /tmp/soak-failure.png" >&2
  fi
  kill "$pid" 2>/dev/null || true
  exit 1
}
shoot() { import -window root "$work/shot.png"; }
# Red, green, blue of one screen pixel of the last screenshot, "r g b" in 0..255.
pixel() {
  convert "$work/shot.png" -format \
    "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}
alive() { kill -0 "$pid" 2>/dev/null; }
# Resident kB in all, anonymous (the heap and the driver's allocations, where
# a leak shows) and file-backed (mapped libraries, which the kernel may drop
# and fault back in at will).
sample() {
  local v a f
  read -r v a f <<<"$(awk '/^VmRSS:/ {v = $2} /^RssAnon:/ {a = $2} /^RssFile:/ {f = $2}
    END {print v, a, f}' "/proc/$pid/status")"
  vm+=("$v")
  anon+=("$a")
  file+=("$f")
  times+=("$elapsed")
}
now() { date +%s; }

cd "$work/run"
"$exe" >"$work/program.txt" 2>&1 &
pid=$!

win=""
for _ in $(seq 200); do
  win=$(xdotool search --onlyvisible --name '^Vexel Solution$' 2>/dev/null | head -1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window titled 'Vexel Solution'"
eval "$(xdotool getwindowgeometry --shell "$win")"

# Menus are windows of their own: an open menu shows its title in the
# selection blue. Picks an item by the title's x and the item's y, both
# relative to the main window; retries when the menu did not open, so a
# click never lands on the panel or the tree below the menu by mistake.
menu_pick() {
  local title_x=$1 item_x=$2 item_y=$3 r g b
  for _ in 1 2 3 4 5; do
    xdotool mousemove $((X + title_x)) $((Y + 12)) click 1
    sleep 0.3
    shoot
    read -r r g b <<<"$(pixel $((X + title_x - 10)) $((Y + 5)))"
    if [ "$b" -gt 150 ] && [ $((b - r)) -gt 80 ]; then
      xdotool mousemove $((X + item_x)) $((Y + item_y)) click 1
      return 0
    fi
    xdotool key Escape
    sleep 0.5
  done
  fail "the menu at x=$title_x did not open"
}
# Menu titles and rows (pixels from the window's top-left corner).
FILE_X=20
VIEW_X=68
ANIMATE_X=130
RELOAD_Y=99
SAVE_RAY_Y=57
SAVE_IMAGE_Y=78
QUALITY_Y=(98 120 141 162)  # High, Medium, Low, Poor
QUALITY_NAME=(High Medium Low Poor)

# The view: x 250..800, y 25..625 of the window.
view_signature() {
  convert "$work/shot.png" -crop 550x600+$((X + 250))+$((Y + 25)) +repage -format "%#" info:
}

# Starts a save through the real chooser: waits for the chooser window,
# types the absolute path and Return, then waits for the file.
save_through_chooser() {
  local item_y=$1 title=$2 path=$3 chooser=""
  menu_pick $FILE_X 60 "$item_y"
  for _ in $(seq 100); do
    chooser=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1 || true)
    [ -n "$chooser" ] && break
    sleep 0.1
  done
  [ -n "$chooser" ] || fail "no chooser titled '$title'"
  sleep 0.5
  # No window manager: keys go where the focus is set (or under the pointer).
  eval "$(xdotool getwindowgeometry --shell "$chooser" | sed 's/^/C_/')"
  xdotool mousemove $((C_X + C_WIDTH / 2)) $((C_Y + 20))
  xdotool windowfocus --sync "$chooser" 2>/dev/null || true
  xdotool type --delay 15 "$path"
  xdotool key Return
  for _ in $(seq 150); do
    [ -s "$path" ] && ! ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "$path" && return 0
    alive || fail "the program ended while saving $path"
    sleep 0.1
  done
  fail "'$title' did not write $path"
}

export_both() {
  local n=$1 ray="$work/out/soak-$1.ray" image="$work/out/soak-$1.png"
  save_through_chooser $SAVE_RAY_Y "Save Raytracer File" "$ray"
  head -1 "$ray" | grep -q '^QVT-raytracer 1.0' || fail "$ray does not start with the header"
  grep -q '^camera {' "$ray" || fail "$ray has no camera block"
  sleep 0.5
  save_through_chooser $SAVE_IMAGE_Y "Save Screenshot" "$image"
  sleep 0.3
  [ "$(identify -format '%m %wx%h' "$image")" = "PNG 550x600" ] ||
    fail "$image is not a 550x600 PNG: $(identify "$image" 2>&1)"
  exports=$((exports + 1))
  rm -f "$ray" "$image"
}

# Waits for the first frame: the lit sphere in the middle of the view.
for _ in $(seq 60); do
  shoot
  read -r r g b <<<"$(pixel $((X + 525)) $((Y + 325)))"
  [ $((r + g + b)) -gt 120 ] && break
  sleep 0.5
done

# "Shader Difference" in the scene's panel (its round button is on screen
# without scrolling when "Scene" is selected, as it is at start).
xdotool mousemove $((X + 60)) $((Y + 427)) click 1
sleep 0.5
shoot
read -r r g b <<<"$(pixel $((X + 20)) $((Y + 427)))"
[ "$b" -gt 150 ] && [ $((b - r)) -gt 80 ] || fail "'Shader Difference' is not chosen: $r $g $b"
menu_pick $ANIMATE_X 150 36
sleep 1
shoot
first=$(view_signature)
sleep 1
shoot
[ "$(view_signature)" != "$first" ] || fail "the view does not move with the animation on"

start=$(now)
next_quality=$start
next_reload=$((start + 2))
next_sample=$start
next_export=$((start + 30))  # the first one inside the first minute
next_frozen_check=$((start + 15))
quality=0
reloads=0
qualities=0
exports=0
vm=()
anon=()
file=()
times=()
last_signature=""
while :; do
  t=$(now)
  elapsed=$((t - start))
  [ $elapsed -ge "$seconds" ] && break
  alive || fail "the program ended after ${elapsed}s"
  if [ "$t" -ge $next_sample ]; then
    sample
    next_sample=$((next_sample + 5))
  fi
  if [ "$t" -ge $next_export ]; then
    export_both $((elapsed / 60))
    next_export=$((next_export + 60))
  elif [ "$t" -ge $next_reload ]; then
    menu_pick $FILE_X 60 $RELOAD_Y
    reloads=$((reloads + 1))
    next_reload=$((next_reload + 5))
  elif [ "$t" -ge $next_quality ]; then
    quality=$(((quality + 1) % 4))
    menu_pick $VIEW_X 100 "${QUALITY_Y[$quality]}"
    qualities=$((qualities + 1))
    next_quality=$((next_quality + 3))
  elif [ "$t" -ge $next_frozen_check ]; then
    # A reload that failed would leave an alert up and the view still.
    shoot
    signature=$(view_signature)
    [ "$signature" != "$last_signature" ] || fail "the view stopped changing after ${elapsed}s"
    last_signature=$signature
    next_frozen_check=$((next_frozen_check + 15))
  fi
  sleep 0.2
done
sample

alive || fail "the program ended at the end of the run"

cp "$work/shot.png" /tmp/soak-last.png

# Resident memory. Each reload frees and rebuilds the shader programs, so
# single samples swing by several per cent; the figures compared are the
# medians of the second minute's samples and of the last minute's.
median_of() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# Median of the named figure's samples taken from second $2 to before $3.
window_median() {
  local -n values=$1
  local these=() i
  for i in "${!values[@]}"; do
    [ "${times[$i]}" -ge "$2" ] && [ "${times[$i]}" -lt "$3" ] && these+=("${values[$i]}")
  done
  [ ${#these[@]} -eq 0 ] || median_of "${these[@]}"
}
echo "soak: ${elapsed}s, $reloads reloads, $qualities quality changes, $exports ray + image exports"
echo "soak: resident memory per minute, median of the samples (every 5 s), kB:"
printf '  %6s %10s %10s %10s\n' "minute" "VmRSS" "RssAnon" "RssFile"
for m in $(seq 0 $(((elapsed - 1) / 60))); do
  printf '  %6d %10s %10s %10s\n' "$m" "$(window_median vm $((m * 60)) $((m * 60 + 60)))" \
    "$(window_median anon $((m * 60)) $((m * 60 + 60)))" \
    "$(window_median file $((m * 60)) $((m * 60 + 60)))"
done
over=""
for figure in vm anon; do
  baseline=$(window_median $figure 60 120)
  final=$(window_median $figure $((elapsed - 60)) $((elapsed + 1)))
  [ -n "$baseline" ] || baseline=$(window_median $figure 0 $((elapsed + 1)))
  growth=$(awk -v a="$baseline" -v b="$final" 'BEGIN {printf "%.2f", 100 * (b - a) / a}')
  name=$([ $figure = vm ] && echo VmRSS || echo RssAnon)
  echo "soak: $name: second minute $baseline kB, last minute $final kB, growth $growth% (limit 5%)"
  awk -v g="$growth" 'BEGIN {exit !(g > 5)}' && over="$over $name grew by $growth%;"
done

xdotool mousemove $((X + 20)) $((Y + 12))
menu_pick $FILE_X 60 120  # File > Exit
for _ in $(seq 100); do
  alive || break
  sleep 0.1
done
alive && fail "File > Exit did not end the program"
status=0
wait "$pid" || status=$?
[ $status -eq 0 ] || fail "the program exited with status $status"
[ -z "$over" ] || fail "resident memory after the first minute:$over"
echo "soak: PASS"
