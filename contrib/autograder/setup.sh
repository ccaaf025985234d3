#!/usr/bin/env bash
# Run once by a course autograding platform while it builds its image (as
# root, the autograder's files unpacked in $AUTOGRADER_ROOT/source): installs
# vexel-grade, either from a Debian package placed beside this script or by
# building it from the source. Afterwards `vexel-grade` is on the PATH.
#
#   AUTOGRADER_ROOT  the platform's folder (default /autograder)
#   VEXEL_SOURCE     a source tree to build (default: the one this script is
#                    in, else $AUTOGRADER_ROOT/source/vexel)
#   VEXEL_BUILD      where to build (default $AUTOGRADER_ROOT/vexel-build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${AUTOGRADER_ROOT:-/autograder}

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

package=$(find "$here" -maxdepth 1 -name 'vexel*.deb' | sort | tail -n 1)
if [ -n "$package" ]; then
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "$package"
else
  source=${VEXEL_SOURCE:-}
  if [ -z "$source" ]; then
    if [ -f "$here/../../CMakeLists.txt" ]; then
      source=$(cd "$here/../.." && pwd)
    else
      source=$root/source/vexel
    fi
  fi
  build=${VEXEL_BUILD:-$root/vexel-build}
  # The project's own list of build packages.
  bash "$source/scripts/setup.sh"
  cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target vexel-grade
  # The program in the build tree finds the run folder of that tree, so it
  # is linked rather than copied.
  program=$(find "$build" -name vexel-grade -type f -perm -u+x | head -n 1)
  "${sudo[@]}" ln -sf "$program" /usr/local/bin/vexel-grade
fi
vexel-grade --version
