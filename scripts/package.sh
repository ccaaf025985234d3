#!/usr/bin/env bash
# Builds the Debian package in one go: installs what is missing, builds the
# program in Release with Debian's hardening flags in a build folder of its
# own (build-package/, or the folder given as the argument), and has CPack
# make vexel_<version>_amd64.deb there. The last line printed is the path of
# the package.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-package}
bash "$top/scripts/setup.sh"
# The package is built without sanitizers; settings for them left over from
# a test run would only get in the way.
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
# Files and folders in the package get the permissions Debian expects
# whatever the caller's umask.
umask 022
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# dpkg-buildflags maps the current folder out of the debugging paths; from
# the top of the source the flags are the same wherever the script is run
# from, so a second run rebuilds nothing.
cd "$top"
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXEL_TESTS=OFF -DVEXEL_BENCH=OFF \
  -DVEXEL_SANITIZE=OFF -DVEXEL_FUZZ=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j"$(nproc)" >&2
rm -f "$build"/vexel_*.deb
(cd "$build" && cpack -G DEB >&2)
deb=$(ls "$build"/vexel_*.deb)
echo "$deb"
