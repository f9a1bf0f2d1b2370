#!/usr/bin/env bash
# Installs what building and testing qvsched needs on Debian 12, once: packages
# already present are not asked for again.
set -euo pipefail
packages=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev qt6-base-dev xvfb xauth xdotool xdg-utils shared-mime-info faketime
          poppler-utils fonts-liberation
          dpkg-dev file librsvg2-bin lintian desktop-file-utils man-db groff-base systemd
          g++-mingw-w64-x86-64-posix wine wine64 nsis imagemagick)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
