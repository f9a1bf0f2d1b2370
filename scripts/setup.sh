#!/usr/bin/env bash
# Installs what qvsched needs on Debian 12, once: packages already present are
# not asked for again.
#   bash scripts/setup.sh run     what building and running the programs need
#   bash scripts/setup.sh [test]  that and what the tests, the package checks
#                                 and the Windows build with its suite need
# --list after either prints the packages, one a line, and installs nothing.
set -euo pipefail
# Building (the release configuration also builds the tests and benchmarks,
# so their libraries are needed to configure it) and running: the Qt window,
# and xdg-open with the MIME database for events that open a document.
run_packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev
              xdg-utils shared-mime-info)
# The tests (an X server, libfaketime, the fuzz preset's clang), the Debian
# package's checks, and the Windows cross build with Wine and NSIS.
test_packages=(googletest clang libclang-rt-14-dev xvfb xauth xdotool faketime
               poppler-utils fonts-liberation
               dpkg-dev file librsvg2-bin lintian desktop-file-utils man-db groff-base systemd
               g++-mingw-w64-x86-64-posix wine wine64 nsis imagemagick)
purpose=test
if [ $# -gt 0 ] && [ "$1" != --list ]; then purpose=$1; shift; fi
case "$purpose" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "setup.sh: '$purpose' is neither run nor test" >&2; exit 2 ;;
esac
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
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
