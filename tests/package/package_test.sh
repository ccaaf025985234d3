#!/usr/bin/env bash
# Builds the Debian package the way a release is built (scripts/package.sh,
# Release, no sanitizers) and checks it as a user would meet it: what it
# depends on, what lintian says, the menu entry, the icons and the manual
# pages; then unpacks it into a temporary root and, with a fresh HOME,
# starts the installed program through its launcher twice
# (package_session.sh) and runs the installed grader.
#
#   package_test.sh SOURCE_FOLDER PACKAGE_BUILD_FOLDER
set -euo pipefail
top=$1
build=$2
# The package's programs are not sanitized; the test run's settings for the
# sanitizers are not theirs.
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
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
# The README and the manual beside it: every link and picture of the
# installed copy leads to a file of that copy.
python3 "$top/tests/docs/links_test.py" "$root/usr/share/doc/vexel" ||
  fail "the installed manual has links that lead nowhere"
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

# --- The installed program through its launcher, fresh HOME, on a private
# X server (the test run's own server has other tests' windows on it) ---
export HOME=$tmp/home
mkdir "$HOME"
export PATH=$root/usr/bin:$PATH VEXEL_DATA_DIR=$root/usr/share/vexel
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$(dirname "$0")/package_session.sh" "$root" ||
  fail "the installed program did not start as it should"

# --- The grader, once the package has it: no X server, the shipped run
# folder as the submission ---
if [ -x "$root/usr/bin/vexel-grade" ]; then
  grep -qF "$version" <(vexel-grade --version) || fail "vexel-grade --version does not say $version"
  # A generous deadline: this runs beside other tests on two cores.
  (cd "$tmp" && env -u DISPLAY vexel-grade --timeout 300 --out "$tmp/report" "$VEXEL_DATA_DIR") ||
    fail "vexel-grade on the shipped run folder ended with status $?"
  [ -n "$(find "$tmp/report" -name result.json -size +0)" ] ||
    fail "vexel-grade wrote no result.json"
  echo "vexel-grade: graded the shipped run folder"
else
  echo "NOTE: the package has no vexel-grade yet; its check is skipped"
fi
echo "package: all checks passed"
