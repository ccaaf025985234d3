#!/usr/bin/env bash
# Builds the Debian package the way a release is built (scripts/package.sh,
# Release, no sanitizers) and checks it as a user would meet it: what it
# depends on, what lintian says, the menu entry, the icons and the manual
# pages; then unpacks it into a temporary root and, with a fresh HOME,
# starts the installed program through its launcher under the X server
# this test runs under (DISPLAY), twice.
#
#   package_test.sh SOURCE_FOLDER PACKAGE_BUILD_FOLDER
set -euo pipefail
top=$1
build=$2
# The package's programs are not sanitized; the test run's settings for the
# sanitizers are not theirs.
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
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

deb=$(bash "$top/scripts/package.sh" "$build" | tail -1)
version=$(sed -n 's/^project(vexel VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
[ "$(basename "$deb")" = "vexel_${version}_amd64.deb" ] || fail "package named $(basename "$deb")"
echo "package: $deb, $(stat -c %s "$deb") bytes"

# --- Control fields ---
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libfltk1.3 libfltk-gl1.3 libglew2.2 libpng16-16 libjpeg62-turbo; do
  grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends does not name $lib"
done
! grep -q -- "-dev" <<<"$depends" || fail "Depends names a development package"
for field in Section Maintainer Description; do
  [ -n "$(dpkg-deb -f "$deb" $field)" ] || fail "no $field field"
done

# --- lintian: no errors; what it says is printed for the record ---
lintian -I "$deb" >"$tmp/lintian.txt" 2>&1 || true
grep -E '^[EWI]: ' "$tmp/lintian.txt" || echo "lintian: no tags"
! grep -q '^E: ' "$tmp/lintian.txt" || fail "lintian reports errors"

# --- Unpacked: menu entry, icons, manual pages ---
root=$tmp/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/vexel.desktop" ||
  fail "desktop-file-validate rejects the menu entry"
for size in 48 256; do
  [ "$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x$size/apps/vexel.png")" = \
    "${size}x$size" ] || fail "the ${size}x$size icon has another size"
done
# The grader's page ships with the grader; until then it is checked from
# the build.
pages=("$root/usr/share/man/man1/vexel.1.gz")
if [ -e "$root/usr/share/man/man1/vexel-grade.1.gz" ]; then
  pages+=("$root/usr/share/man/man1/vexel-grade.1.gz")
else
  sed "s/@PROJECT_VERSION@/$version/" "$top/packaging/vexel-grade.1.in" >"$tmp/vexel-grade.1"
  pages+=("$tmp/vexel-grade.1")
fi
for page in "${pages[@]}"; do
  # The way lintian runs man: any line on standard error is a warning.
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" \
    >"$tmp/page.txt" 2>"$tmp/man.err" || fail "man cannot render $page"
  [ ! -s "$tmp/man.err" ] || fail "man warns about $page: $(cat "$tmp/man.err")"
  grep -q "vexel $version" <(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null) ||
    fail "$page does not carry the version $version"
done

# --- The installed program through its launcher, fresh HOME ---
export HOME=$tmp/home
mkdir "$HOME"
export PATH=$root/usr/bin:$PATH VEXEL_DATA_DIR=$root/usr/share/vexel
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

# --- The grader, once the package has it: no X server, the shipped run
# folder as the submission ---
if [ -x "$root/usr/bin/vexel-grade" ]; then
  grep -qF "$version" <(vexel-grade --version) || fail "vexel-grade --version does not say $version"
  (cd "$tmp" && env -u DISPLAY vexel-grade --out "$tmp/report" "$VEXEL_DATA_DIR") ||
    fail "vexel-grade on the shipped run folder ended with status $?"
  [ -s "$tmp/report/index.html" ] && [ -s "$tmp/report/grades.csv" ] ||
    fail "vexel-grade wrote no index.html or grades.csv"
  echo "vexel-grade: graded the shipped run folder"
else
  echo "NOTE: the package has no vexel-grade yet; its check is skipped"
fi
echo "package: all checks passed"
