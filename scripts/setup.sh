#!/usr/bin/env bash
# Installs whatever Debian packages the build and the tests need and are
# missing. apt-get runs as root, through sudo otherwise; nothing is installed
# when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libfltk1.3-dev fluid libglew-dev cimg-dev libpng-dev libjpeg-dev zlib1g-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils libegl-dev libegl-mesa0
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libmcrypt-dev libssl-dev glslang-tools
  # The grader's command line.
  libcli11-dev
  # The grader unpacks the archives students hand in; it writes JSON.
  libarchive-dev nlohmann-json3-dev
  # The grader's cases files are TOML.
  libtomlplusplus-dev
  xvfb xauth xdotool imagemagick x11-utils
  # The grading report is checked in a real browser; its CSV and JSON are
  # read back by Python's own parsers.
  chromium python3
  # The toolkit's native file chooser is GTK's when GTK is there (it tries
  # GTK 2 first); the end-to-end test types into that dialog.
  libgtk2.0-0
  # The Debian package: dpkg-shlibdeps works out its dependencies (CPack
  # finds the binaries with file); the package test checks it with lintian,
  # desktop-file-validate and man.
  dpkg-dev file lintian desktop-file-utils man-db
  # The grader's cluster recipes run on the real engines: a one-node Slurm
  # cluster (its daemons and munge) and GNU parallel.
  slurm-wlm munge parallel
)

# Commands with needs of their own name extra packages as arguments.
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then apt=(apt-get); else apt=(sudo apt-get); fi
  export DEBIAN_FRONTEND=noninteractive
  "${apt[@]}" update -q
  "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi
