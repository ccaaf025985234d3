#!/usr/bin/env bash
# Mesa reads /etc/drirc whatever DRIRC_CONFIGDIR says; a setting there that
# lets an #extension line follow code would turn a compile error into a
# pass. The grader runs here in a mount namespace whose /etc holds such a
# file (nothing changes outside it): its workers must not see it. Needs
# root for the namespace; skipped, and said so, otherwise.
#   drirc_test.sh VEXEL_GRADE STUDENT_RUN_FOLDER SOLUTION_GLSL_FOLDER
set -euo pipefail
grade=$(realpath "$1") run=$(realpath "$2") glsl=$(realpath "$3")
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: a mount namespace with its own /etc (unshare --mount) needs root"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/class/midshader" "$work/etc"
cp "$glsl/sample_shader.vert" "$work/class/midshader/shader.vert"
{
  cat "$glsl/sample_shader.frag"
  printf '\nfloat unused;\n#extension GL_ARB_texture_query_lod : enable\n'
} >"$work/class/midshader/shader.frag"
cp -a /etc/. "$work/etc/"
cat >"$work/etc/drirc" <<'XML'
<driconf><device><application name="Default">
<option name="allow_glsl_extension_directive_midshader" value="true"/>
</application></device></driconf>
XML
unshare --mount sh -c 'mount --make-rprivate / && mount --bind "$1/etc" /etc && shift && exec "$@"' \
  sh "$work" "$grade" --run "$run" --views 1 --shapes Sphere --size 64x64 --timeout 300 \
  --out "$work/out" "$work/class/midshader"
status=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["status"])' \
  "$work/out/midshader/result.json")
[ "$status" = compile-error ] || { echo "FAIL: /etc/drirc reached a worker: $status" >&2; exit 1; }
echo "ok: /etc/drirc's settings did not reach the workers"
