#!/usr/bin/env bash
# wine-display-run.sh PROGRAM [ARGUMENTS...] - runs one Windows program of the
# cross build under Wine with a display: an X server and a Wine prefix of its
# own (in PROGRAM's folder), for tests that draw real windows. Passes the
# program's exit status on; exits 77 (skipped) where Xvfb, xdotool or Wine is
# missing.
set -euo pipefail
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
source "$(cd "$(dirname "$0")" && pwd)/wine-desktop.sh"

missing=$(qv_desktop_missing)
if [ -n "$missing" ]; then
  echo "SKIPPED: $missing is not installed (scripts/setup.sh installs it)"
  exit 77
fi
work=$(dirname "$program")/$(basename "$program" .exe)-display
rm -rf "$work"
qv_desktop_start "$work"
status=0
wine "$program" "$@" || status=$?
exit "$status"
