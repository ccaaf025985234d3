#!/usr/bin/env bash
# The launcher's workspace rules, with a stand-in for the program beside it
# that records where it was started and with which arguments. No display
# needed; the real program is started from the package in package_test.sh.
set -euo pipefail
top=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$tmp/root/bin" "$tmp/root/share"
cp "$top/packaging/vexel-launch" "$tmp/root/bin/"
cp -r "$top/run" "$tmp/root/share/vexel"
rm -f "$tmp/root/share/vexel/.gitkeep"
data=$tmp/root/share/vexel
cat >"$tmp/root/bin/vexel" <<'STUB'
#!/bin/sh
{ pwd; echo "$*"; } >"$VEXEL_STUB_LOG"
STUB
chmod +x "$tmp/root/bin/vexel"
export VEXEL_STUB_LOG=$tmp/started
unset VEXEL_WORKSPACE VEXEL_DATA_DIR

# Runs the launcher (through a symbolic link, as a menu or a PATH entry may
# reach it) and leaves its standard error in $tmp/err.
ln -s "$tmp/root/bin/vexel-launch" "$tmp/launch"
launch() {
  rm -f "$VEXEL_STUB_LOG"
  "$tmp/launch" "$@" 2>"$tmp/err"
}

# First start: the default workspace under HOME gets every shipped file, one
# line on standard error names it, the program starts there with the
# arguments.
export HOME=$tmp/home
mkdir "$HOME"
launch --some arg || fail "first start failed: $(cat "$tmp/err")"
ws=$HOME/vexel-workspace
diff -r "$data" "$ws" >/dev/null || fail "the workspace is not a copy of the shipped files"
[ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -qF "$ws" "$tmp/err" ||
  fail "standard error does not name the workspace in one line: $(cat "$tmp/err")"
[ "$(sed -n 1p "$VEXEL_STUB_LOG")" = "$ws" ] || fail "the program did not start in the workspace"
[ "$(sed -n 2p "$VEXEL_STUB_LOG")" = "--some arg" ] || fail "arguments were not passed on"

# Later starts: an edited file stays as it is, deleted ones (a file, a
# whole folder) come back, a file of the user's own is left alone.
echo "// mine" >>"$ws/shader.frag"
cp "$ws/shader.frag" "$tmp/edited"
rm "$ws/checkers.png"
rm -r "$ws/curves"
echo "notes" >"$ws/notes.txt"
launch || fail "second start failed: $(cat "$tmp/err")"
cmp -s "$ws/shader.frag" "$tmp/edited" || fail "the edited shader.frag was overwritten"
cmp -s "$ws/checkers.png" "$data/checkers.png" || fail "the deleted checkers.png did not come back"
cmp -s "$ws/curves/sample1_curve.apts" "$data/curves/sample1_curve.apts" ||
  fail "the deleted curves folder did not come back"
[ "$(cat "$ws/notes.txt")" = notes ] || fail "a file of the user's was touched"

# A workspace named by VEXEL_WORKSPACE (spaces in the name) and data named
# by VEXEL_DATA_DIR; a dangling link in the workspace is not written through.
mkdir -p "$tmp/other data"
cp -r "$data/." "$tmp/other data/"
echo "// other" >>"$tmp/other data/shader.vert"
mine="$tmp/my work"
mkdir -p "$mine"
ln -s "$tmp/outside" "$mine/shader.frag"
VEXEL_WORKSPACE=$mine VEXEL_DATA_DIR="$tmp/other data" launch || fail "start with VEXEL_WORKSPACE failed"
[ "$(sed -n 1p "$VEXEL_STUB_LOG")" = "$mine" ] || fail "the program did not start in VEXEL_WORKSPACE"
grep -qF "$mine" "$tmp/err" || fail "standard error does not name VEXEL_WORKSPACE"
cmp -s "$mine/shader.vert" "$tmp/other data/shader.vert" || fail "VEXEL_DATA_DIR was not the source"
[ ! -e "$tmp/outside" ] || fail "the launcher wrote through a link in the workspace"

# Nothing to copy from, or no place for the workspace: a message, and the
# program is not started.
for case in "no-data" "workspace-is-a-file"; do
  rm -f "$VEXEL_STUB_LOG"
  touch "$tmp/a-file"
  if [ "$case" = no-data ]; then
    env VEXEL_DATA_DIR="$tmp/nowhere" "$tmp/launch" 2>"$tmp/err" && fail "$case: started"
  else
    env VEXEL_WORKSPACE="$tmp/a-file/ws" "$tmp/launch" 2>"$tmp/err" && fail "$case: started"
  fi
  [ ! -e "$VEXEL_STUB_LOG" ] || fail "$case: the program was started"
  grep -q "^vexel-launch: " "$tmp/err" || fail "$case: no message: $(cat "$tmp/err")"
done
echo "launcher: all checks passed"
