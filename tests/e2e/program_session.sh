#!/usr/bin/env bash
# The session itself, run inside the private X server (see program_test.sh).
# Everything goes through the X server: the mouse and keyboard with xdotool,
# the eyes with screenshots. Coordinates are window pixels unless a name says
# otherwise; widget places follow the window's fixed layout (tree 0,25
# 250x100; panel column from y 125, its controls stacked 2 pixels apart; view
# 250,25 550x600), text rows are found on the screen.
set -euo pipefail
exe=$1
work=$2
pictures=${VEXEL_E2E_PICTURES:-}
pid=""

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$pictures" ]; then
    mkdir -p "$pictures"
    import -window root "$pictures/failure.png" 2>/dev/null || true
  fi
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  fi
  [ -s "$work/out.txt" ] && { echo "--- program output:" >&2; cat "$work/out.txt" >&2; }
  exit 1
}

# --- Eyes -------------------------------------------------------------------

# The main window as it is on the screen now (dialogs over it included).
shoot() { import -window root -crop 800x625+$X+$Y +repage "$work/shot.miff"; }
shoot_screen() { import -window root "$work/screen.miff"; }

# Red, green, blue of one pixel of the last shot, as "r g b" in 0..255.
pixel() {
  convert "$work/shot.miff" -format \
    "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}
# The selection blue of the toolkit (51, 153, 255) behind a pixel.
is_selection_blue() {
  local r g b
  read -r r g b <<<"$(pixel "$1" "$2")"
  [ "$b" -gt 200 ] && [ "$r" -lt 120 ] && [ $((b - r)) -gt 120 ]
}
crop() { convert "$work/shot.miff" -crop "$3x$4+$1+$2" +repage "$5"; }
view_signature() {
  convert "$work/shot.miff" -crop 550x600+250+25 +repage -format "%#" info:
}
# How many pixels of two pictures differ by more than 2 % in colour.
differing_pixels() {
  compare -metric AE -fuzz 2% "$1" "$2" null: 2>&1 | sed 's/ .*//' || true
}

# Centre rows of the lines of text in a region: runs of at least 5 rows
# holding dark pixels (text; also the selection blue), so that divider
# lines and frames, one or two rows high, do not count.
text_lines() {
  local x=$1 y=$2 w=$3 h=$4
  convert "$work/shot.miff" -crop "${w}x${h}+$x+$y" +repage -grayscale Average -threshold 70% \
    -scale "1x$h!" -depth 8 gray:- | od -An -v -tu1 |
    awk -v top="$y" '
      { for (i = 1; i <= NF; i++) row[n++] = $i }
      END {
        start = -1
        for (i = 0; i <= n; i++) {
          dark = i < n && row[i] < 252
          if (dark && start < 0) start = i
          if (!dark && start >= 0) {
            if (i - start >= 5) print top + int((start + i - 1) / 2)
            start = -1
          }
        }
      }'
}

# Share (0..1) of clearly coloured pixels in a region: the colour choosers
# are full of them, the radio buttons and labels have next to none.
saturated_share() {
  convert "$work/shot.miff" -crop "$3x$4+$1+$2" +repage -colorspace HSL -channel G -separate \
    -threshold 50% -format "%[fx:mean]" info:
}

# The lit part of a region: "width height left top fill transitions", where
# fill is the lit share of its bounding box and transitions counts the
# changes between lit and unlit along the box's middle row. A solid shape
# fills most of its box with two transitions; a wireframe has many.
lit_shape() {
  local x=$1 y=$2 w=$3 h=$4 threshold=$5 box bw bh bx by fill transitions
  convert "$work/shot.miff" -crop "${w}x${h}+$x+$y" +repage -grayscale Average \
    -threshold "$threshold" "$work/mask.miff"
  box=$(convert "$work/mask.miff" -format "%@" info: 2>/dev/null)
  bw=${box%%x*}
  box=${box#*x}
  bh=${box%%+*}
  box=${box#*+}
  bx=${box%%+*}
  by=${box#*+}
  if [ "$bw" -eq 0 ] || [ "$bh" -eq 0 ]; then
    echo "0 0 0 0 0 0"
    return
  fi
  fill=$(convert "$work/mask.miff" -crop "${bw}x${bh}+$bx+$by" +repage -format "%[fx:mean]" info:)
  transitions=$(convert "$work/mask.miff" -crop "${bw}x1+$bx+$((by + bh / 2))" +repage -depth 8 \
    gray:- | od -An -v -tu1 |
    awk '{ for (i = 1; i <= NF; i++) { v = $i > 127; if (n++ && v != p) t++; p = v } }
         END { print t + 0 }')
  echo "$bw $bh $bx $by $fill $transitions"
}

# Waits (up to about 20 s on a loaded machine) until the named check passes
# on a fresh screenshot.
eventually() {
  for _ in $(seq 60); do
    shoot
    "$@" && return 0
    sleep 0.3
  done
  return 1
}
# Same, without a screenshot: for files and windows.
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

# --- Hands ------------------------------------------------------------------

click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }

# Top-level windows of the program other than the main window and its view:
# menus, dialogs, alerts. Each line: "id x y width height" in screen pixels.
other_windows() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
    grep -qx "$w" <<<"$own_windows" && continue
    (
      eval "$(xdotool getwindowgeometry --shell "$w")"
      echo "$w $X $Y $WIDTH $HEIGHT"
    )
  done
}

# Opens the File menu by clicking its title, waits until it shows, then
# walks the menus with the keyboard: Right moves to the next menu, Down to
# the next item, Return picks it. "menu_pick 1 3" is View > Wireframe.
file_menu_open() { is_selection_blue 8 12; }
menu_pick() {
  click 20 12
  eventually file_menu_open || fail "the File menu did not open"
  local i
  for ((i = 0; i < $1; i++)); do xdotool key Right; done
  for ((i = 0; i < $2; i++)); do xdotool key Down; done
  xdotool key Return
}

# A named dialog: waits until it is drawn, leaving its geometry in D_X, D_Y,
# D_W, D_H (screen pixels).
dialog_drawn() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
  [ -n "$id" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$id" | sed 's/^/D_/')"
  shoot_screen
  # Both the file chooser and the quality prompt are mostly light grey and
  # white; before they paint, the place shows the root's black or the view.
  local light
  light=$(convert "$work/screen.miff" -crop "${D_WIDTH}x${D_HEIGHT}+$D_X+$D_Y" +repage \
    -grayscale Average -format "%[fx:mean]" info:)
  awk -v m="$light" 'BEGIN { exit !(m > 0.6) }'
}
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# Types an absolute path into the file chooser's "Name" field (Alt+N goes
# there; Ctrl+A selects what an earlier use left in it) and presses Return.
type_file_name() {
  xdotool mousemove $((D_X + D_WIDTH / 2)) $((D_Y + D_HEIGHT / 2))
  xdotool key alt+n ctrl+a
  xdotool type --delay 15 "$1"
  xdotool key Return
}

# An alert: a further window of the program at least 200 pixels wide; its
# place is left in "alert" as "x y width height" (screen pixels).
alert_shown() {
  local id ax ay aw ah
  read -r id ax ay aw ah < <(other_windows | awk '$4 >= 200' | head -1) || return 1
  [ -n "${id:-}" ] || return 1
  alert="$ax $ay $aw $ah"
}
alert_gone() { ! alert_shown; }

# --- The session ------------------------------------------------------------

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

# The default view: the lit sphere as a bright, round disc in the middle of
# the view, the lit floor below it, the cleared (black) background above.
default_view() {
  local r g b at max bw bh bx by fill rest
  # Background: the top 150 rows of the view are black.
  max=$(convert "$work/shot.miff" -crop 550x150+250+30 +repage -format "%[fx:int(255*maxima)]" info:)
  [ "$max" -lt 10 ] || return 1
  # Disc: the bright pixels of a 300 x 300 box round the view's centre
  # (525, 325) form one round blob there, filling about pi/4 of its box.
  read -r bw bh bx by fill rest <<<"$(lit_shape 375 175 300 300 35%)"
  [ "$bw" -ge 30 ] && [ "$bw" -le 150 ] && [ "$bh" -ge 30 ] && [ "$bh" -le 150 ] || return 1
  [ $((bw - bh)) -le $((bw / 4)) ] && [ $((bh - bw)) -le $((bh / 4)) ] || return 1
  [ $((bx + bw / 2 - 150)) -le 30 ] && [ $((150 - bx - bw / 2)) -le 30 ] || return 1
  [ $((by + bh / 2 - 150)) -le 30 ] && [ $((150 - by - bh / 2)) -le 30 ] || return 1
  awk -v f="$fill" 'BEGIN { exit !(f > 0.6 && f < 0.9) }' || return 1
  # Floor: below the disc and along the bottom of the view the floor is lit
  # (not background) yet darker than the disc.
  for at in "525 450" "300 600" "525 600" "780 600"; do
    read -r r g b <<<"$(pixel $at)"
    [ $((r + g + b)) -gt 60 ] && [ $((r + g + b)) -lt 300 ] || return 1
  done
}
eventually default_view || fail "the view does not show the lit sphere over the floor on a cleared background"
picture default-view
own_windows=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true)
[ -n "$own_windows" ] || fail "the program's windows carry no process id"

# --- Tree and panel ---
# The tree's rows: "Scene" first (selected), then its three lights.
mapfile -t rows < <(text_lines 40 27 160 96)
[ "${#rows[@]}" -ge 4 ] || fail "the tree shows ${#rows[@]} rows, not Scene and its three lights"
is_selection_blue 200 "${rows[0]}" || fail "the tree's first row (Scene) is not shown selected"
scene_saturation=$(saturated_share 0 125 250 500)
click 80 "${rows[1]}"
point_light_panel() {
  is_selection_blue 200 "${rows[1]}" && ! is_selection_blue 200 "${rows[0]}" &&
    awk -v s="$(saturated_share 0 125 250 500)" -v t="$scene_saturation" \
      'BEGIN { exit !(s > 0.1 && t < 0.03) }'
}
eventually point_light_panel || fail "clicking 'Point Light' did not select it and show its colour choosers"

# The panel's column stacks its controls from y 125, 2 pixels apart; the top
# of the control at a given index, from the heights of those above it.
control_top() {
  local index=$1 y=125 i
  shift
  for ((i = 0; i < index; i++)); do y=$((y + $1 + 2)); shift; done
  echo $y
}
# Point light: "This light is on" (20), then label (20) and colour chooser
# (100) for Diffuse, Specular and Ambient, the label "Light X" and its slider.
slider_y=$(($(control_top 8 20 20 100 20 100 20 100 20) + 10))
before=$(view_signature)
# Drag the "Light X" slider to its right end: the light moves, the view changes.
xdotool mousemove $((X + 120)) $((Y + slider_y)) mousedown 1
for x in 140 160 180 200 220 240; do xdotool mousemove $((X + x)) $((Y + slider_y)); done
xdotool mouseup 1
view_changed() { [ "$(view_signature)" != "$before" ]; }
eventually view_changed || fail "dragging the 'Light X' slider did not change the view"

click 80 "${rows[0]}"
scene_panel() {
  is_selection_blue 200 "${rows[0]}" &&
    awk -v s="$(saturated_share 0 125 250 500)" 'BEGIN { exit !(s < 0.03) }'
}
eventually scene_panel || fail "clicking 'Scene' did not bring back the scene's controls"
# Scene: two check buttons, the label "Model Shape:" and its column of 7
# round buttons (20 each, inside a 1-pixel frame), the label "Shader To
# Use:" and its column of 18.
shape_column=$(control_top 3 20 20 20)
shader_column=$(control_top 5 20 20 20 $((7 * 20 + 2)) 20)
radio_y() { echo $(($1 + 1 + 20 * $2 + 10)); }

# --- Shapes and the wireframe ---
# The shapes stand round the view's centre; the box below keeps clear of
# the floor's far edge (the horizon), which a wireframe floor draws as a
# line across the view.
shape_box="400 245 250 240"
before=$(view_signature)
click 40 "$(radio_y "$shape_column" 2)" # Cylinder
eventually view_changed || fail "picking 'Cylinder' did not change the view"
menu_pick 1 3 # View > Wireframe
wireframe_cylinder() {
  local bw bh bx by fill transitions
  read -r bw bh bx by fill transitions <<<"$(lit_shape $shape_box 8%)"
  [ "$bw" -ge 60 ] && [ "$bh" -ge 60 ] && [ "$transitions" -ge 10 ] || return 1
  cylinder_aspect=$((100 * bh / bw))
}
eventually wireframe_cylinder || fail "View > Wireframe does not show the cylinder's edges"
picture wireframe-cylinder

click 40 "$(radio_y "$shape_column" 5)" # Teapot
teapot_silhouette() {
  local bw bh rest
  read -r bw bh rest <<<"$(lit_shape $shape_box 8%)"
  [ "$bw" -ge 60 ] || return 1
  local aspect=$((100 * bh / bw))
  # The cylinder is nearly as tall as wide; the teapot, with its spout and
  # handle, is much wider than tall.
  [ $((cylinder_aspect - aspect)) -ge 15 ]
}
eventually teapot_silhouette || fail "picking 'Teapot' did not show a wider silhouette than the cylinder's"

# Back to a solid cylinder for the exports (the ray file records it).
before=$(view_signature)
click 40 "$(radio_y "$shape_column" 2)"
menu_pick 1 1 # View > Normal
solid_cylinder() {
  local bw bh bx by fill transitions
  view_changed || return 1
  # Drawn solid, the shape no longer shows the background through it.
  read -r bw bh bx by fill transitions <<<"$(lit_shape $shape_box 8%)"
  [ "$transitions" -le 4 ]
}
eventually solid_cylinder || fail "View > Normal did not draw the cylinder solid again"

# --- Files through the real file chooser ---
out=$work/out
mkdir -p "$out"
menu_pick 0 2 # File > Save Raytracer File
within_20s dialog_drawn "Save Raytracer File" || fail "no 'Save Raytracer File' chooser"
type_file_name "$out/scene.ray"
ray_written() { [ -f "$out/scene.ray" ] && [ "$(grep -v '^$' "$out/scene.ray" | tail -1)" = "})" ]; }
within_20s ray_written || fail "the ray file was not written"
within_20s dialog_gone "Save Raytracer File" || fail "the chooser stayed open"
# The header, then the camera block: 20 units from the origin, 30 degrees
# above the floor, looking at the origin; the view's aspect and 40 degrees.
[ "$(sed -n 1p "$out/scene.ray")" = "QVT-raytracer 1.0" ] || fail "ray file header: $(head -1 "$out/scene.ray")"
sed -n '2,7p' "$out/scene.ray" | awk '
  NR == 1 && $0 != "" { exit 1 }
  NR == 2 && $0 != "camera {" { exit 1 }
  NR == 3 {
    if ($0 !~ /^\tposition = \(-?[0-9.]+, -?[0-9.]+, -?[0-9.]+\);$/) exit 1
    gsub(/[^-0-9., ]/, ""); split($0, p, ", ")
    for (i = 1; i <= 3; i++) if (p[i] !~ /\.[0-9][0-9][0-9][0-9][0-9][0-9]$/) exit 1
    d = sqrt(p[1] * p[1] + p[2] * p[2] + p[3] * p[3])
    if (d < 19.99 || d > 20.01 || p[2] < 9.99 || p[2] > 10.01) exit 1
  }
  NR == 4 && $0 != "\tlook_at = (0.000000, 0.000000, 0.000000);" { exit 1 }
  NR == 5 && $0 != "\taspectratio = 0.916667" { exit 1 }
  NR == 6 && $0 != "\tfov = 40.000000; }" { exit 1 }
  END { if (NR != 6) exit 1 }' || fail "ray file camera block: $(sed -n '2,7p' "$out/scene.ray")"
grep -q '^cone { height=' "$out/scene.ray" || fail "ray file has no cone record for the cylinder"

menu_pick 0 3 # File > Save Image
within_20s dialog_drawn "Save Screenshot" || fail "no 'Save Screenshot' chooser"
type_file_name "$out/picture.png"
png_decodes() { [ "$(identify -format '%m %w %h' "$out/picture.png" 2>/dev/null)" = "PNG 550 600" ]; }
within_20s png_decodes || fail "no PNG of 550x600 was written"
# The PNG is a fresh rendering of the view; once the chooser is gone and the
# view has been redrawn on the screen, the two agree.
png_is_view() {
  crop 250 25 550 600 "$work/view.miff"
  [ "$(differing_pixels "$out/picture.png" "$work/view.miff")" -le 3300 ]
}
eventually png_is_view || fail "the PNG differs from the view on the screen" \
  "($(differing_pixels "$out/picture.png" "$work/view.miff") pixels)"

menu_pick 0 3 # File > Save Image, this time as JPEG
within_20s dialog_drawn "Save Screenshot" || fail "no 'Save Screenshot' chooser the second time"
# The file type list sits four Shift+Tabs back from the "Name" field; Down
# picks the next type, "JPEG Image File".
xdotool mousemove $((D_X + D_WIDTH / 2)) $((D_Y + D_HEIGHT / 2))
xdotool key alt+n shift+Tab shift+Tab shift+Tab shift+Tab Down
type_file_name "$out/photo.jpg"
within_20s dialog_drawn "Enter JPEG quality setting" ||
  fail "no JPEG quality prompt (was the JPEG file type chosen?)"
# Its "Ok" button: 50 x 20 at 75, 60 of the prompt.
xdotool mousemove $((D_X + 100)) $((D_Y + 70)) click 1
jpeg_decodes() { [ "$(identify -format '%m %w %h' "$out/photo.jpg" 2>/dev/null)" = "JPEG 550 600" ]; }
within_20s jpeg_decodes || fail "no JPEG of 550x600 was written"
within_20s dialog_gone "Enter JPEG quality setting" || fail "the quality prompt stayed open"
jpeg_is_view() {
  crop 250 25 550 600 "$work/view.miff"
  local error
  error=$(compare -metric RMSE "$out/photo.jpg" "$work/view.miff" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  awk -v e="$error" 'BEGIN { exit !(e < 0.03) }'
}
eventually jpeg_is_view || fail "the JPEG does not look like the view"

# --- Saving over a file asks first; the choosers open in the run folder ---
# The toolkit's own question comes up over the chooser as one more window of
# the program; Escape there goes back to the chooser, Return replaces.
dialog_windows() { other_windows | awk '$4 >= 150' | wc -l; }
# The question is smaller than the chooser it covers.
smallest_dialog() { other_windows | awk '$4 >= 150 { print $4 * $5, $0 }' | sort -n | head -1 | cut -d' ' -f2-; }
printf 'keep me\n' >"$out/old.ray"
menu_pick 0 2 # File > Save Raytracer File
within_20s dialog_drawn "Save Raytracer File" || fail "no 'Save Raytracer File' chooser for the overwrite"
choosers=$(dialog_windows)
type_file_name "$out/old.ray"
question_shown() { [ "$(dialog_windows)" -gt "$choosers" ]; }
within_20s question_shown || fail "saving over an existing ray file did not ask first"
sleep 0.5
[ "$(cat "$out/old.ray")" = "keep me" ] || fail "the ray file was replaced before the question was answered"
read -r _ qx qy qw qh < <(smallest_dialog)
xdotool mousemove $((qx + qw / 2)) $((qy + qh / 2)) key Escape
question_gone() { [ "$(dialog_windows)" -le "$choosers" ]; }
within_20s question_gone || fail "Escape did not close the replace question"
sleep 0.5
[ "$(cat "$out/old.ray")" = "keep me" ] || fail "declining the question still replaced the ray file"
dialog_drawn "Save Raytracer File" || fail "declining the question did not go back to the chooser"
type_file_name "$out/old.ray"
within_20s question_shown || fail "the replace question did not come back"
read -r _ qx qy qw qh < <(smallest_dialog)
xdotool mousemove $((qx + qw / 2)) $((qy + qh / 2)) key Return
old_replaced() { [ "$(sed -n 1p "$out/old.ray")" = "QVT-raytracer 1.0" ]; }
within_20s old_replaced || fail "answering the question with Return did not replace the ray file"
within_20s dialog_gone "Save Raytracer File" || fail "the chooser stayed open after the replacement"

# The chooser opens again where the last ray file went: a bare name lands
# there.
menu_pick 0 2
within_20s dialog_drawn "Save Raytracer File" || fail "no 'Save Raytracer File' chooser for a bare name"
type_file_name "bare.ray"
bare_written() { [ -s "$out/bare.ray" ] || [ -s "$work/run/bare.ray" ]; }
within_20s bare_written || fail "a bare file name wrote no ray file"
[ -s "$out/bare.ray" ] || fail "the chooser did not open in the folder of the last ray file"
within_20s dialog_gone "Save Raytracer File" || fail "the chooser stayed open"

# --- A curve file without points empties the shape, without an alert ---
before=$(view_signature)
click 40 "$(radio_y "$shape_column" 6)" # Revolution
eventually view_changed || fail "picking 'Revolution' did not change the view"
sleep 0.5
shoot
crop 250 25 550 600 "$work/vase.miff"
: >"$work/run/curves/empty.apts"
menu_pick 0 1 # File > Load Revolution Curve File
within_20s dialog_drawn "Open Dense Point Sample File" || fail "no 'Open Dense Point Sample File' chooser"
# Typed without a folder: found only if the chooser opened in "curves/".
xdotool mousemove $((D_X + D_WIDTH / 2)) $((D_Y + D_HEIGHT / 2))
xdotool key ctrl+l
xdotool type --delay 15 "empty.apts"
xdotool key Return
within_20s dialog_gone "Open Dense Point Sample File" || fail "the curve chooser did not take 'empty.apts'"
vase_gone() {
  crop 250 25 550 600 "$work/view.miff"
  [ "$(differing_pixels "$work/vase.miff" "$work/view.miff")" -gt 3300 ]
}
eventually vase_gone || fail "the vase stayed after loading a curve file without points"
[ -z "$(other_windows | awk '$4 >= 200')" ] || fail "an alert came up for a curve file without points"

# --- A broken student shader, the alert, and the shader back ---
before=$(view_signature)
click 40 "$(radio_y "$shader_column" 1)" # Student Shader
eventually view_changed || fail "picking 'Student Shader' did not change the view"
sleep 0.5
shoot
crop 250 25 550 600 "$work/student.miff"
cp shader.frag "$work/shader.frag.good"
printf 'this is not GLSL\n' >>shader.frag
menu_pick 0 4 # File > Reload Textures and Shaders
within_20s alert_shown || fail "no alert after reloading a broken shader"
read -r ax ay aw ah <<<"$alert"
# Drawn: its icon and message put dark pixels on its light background.
alert_drawn() {
  shoot_screen
  local dark
  dark=$(convert "$work/screen.miff" -crop "${aw}x${ah}+$ax+$ay" +repage -grayscale Average \
    -threshold 30% -negate -format "%[fx:mean]" info:)
  awk -v d="$dark" 'BEGIN { exit !(d > 0.005) }'
}
within_20s alert_drawn || fail "the alert stayed blank"
if [ -n "$pictures" ]; then
  # The main window with the alert over it.
  left=$((ax < X ? ax : X)) top=$((ay < Y ? ay : Y))
  right=$((ax + aw > X + 800 ? ax + aw : X + 800)) bottom=$((ay + ah > Y + 625 ? ay + ah : Y + 625))
  mkdir -p "$pictures"
  import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
    "$pictures/shader-alert.png"
fi
# Dismiss it with the keyboard: its one button takes Return.
xdotool mousemove $((ax + 40)) $((ay + ah / 2)) key Return
within_20s alert_gone || fail "Return did not dismiss the alert"
# The student program stays unloaded: the choice draws with the fixed pipeline.
not_student() {
  crop 250 25 550 600 "$work/view.miff"
  [ "$(differing_pixels "$work/student.miff" "$work/view.miff")" -gt 3300 ]
}
eventually not_student || fail "the view still shows the student shader after a failed load"
cp "$work/shader.frag.good" shader.frag
menu_pick 0 4
student_back() {
  crop 250 25 550 600 "$work/view.miff"
  [ "$(differing_pixels "$work/student.miff" "$work/view.miff")" -le 330 ]
}
eventually student_back || fail "the fixed shader did not come back after a reload"
[ -z "$(other_windows | awk '$4 >= 200')" ] || fail "an alert came up for the fixed shader"

# --- Camera, Escape ---
before=$(view_signature)
# Dragged at a hand's pace: on a loaded machine a burst of motion sent
# with the press can reach the view before the press has been handled.
xdotool mousemove $((X + 500)) $((Y + 300)) sleep 0.2 mousedown 1 sleep 0.2
for i in $(seq 1 10); do xdotool mousemove $((X + 500 + i * 8)) $((Y + 300 + i * 3)) sleep 0.05; done
xdotool sleep 0.2 mouseup 1
eventually view_changed || fail "dragging in the view did not change the picture"

# Escape does not close the program.
xdotool mousemove $((X + 500)) $((Y + 300)) key Escape
sleep 0.3
kill -0 $pid 2>/dev/null || fail "Escape ended the program"

# --- File > Exit, with the mouse ---
click 20 12
menu_shown() {
  file_menu_open || return 1
  menu=$(other_windows | awk '$4 >= 100' | head -1)
  [ -n "$menu" ]
}
eventually menu_shown || fail "the File menu did not open"
# The menu's rows are its lines of text, dividers being too thin to count;
# "Exit" is the fifth.
read -r _ mx my mw mh <<<"$menu"
mapfile -t items < <(text_lines $((mx - X + 4)) $((my - Y + 2)) $((mw - 8)) $((mh - 4)))
[ "${#items[@]}" -eq 5 ] || fail "the File menu shows ${#items[@]} rows, not 5"
click $((mx - X + mw / 3)) "${items[4]}"
status=0
for _ in $(seq 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $pid 2>/dev/null && fail "File > Exit did not end the program"
wait $pid || status=$?
pid=""
[ $status -eq 0 ] || { cat "$work/out.txt" >&2; fail "exit status $status"; }
echo "e2e: window, default view, tree and panel, slider, wireframe, teapot, ray/PNG/JPEG files," \
  "the replace question, an empty curve file, broken and fixed shader, drag, Escape and" \
  "File > Exit all behaved"
