#!/usr/bin/env bash
# Checks the built Windows programs as files and as started from a console
# and from the desktop: qvsched.exe is a window program (no console window
# comes up with it) and qvschedctl.exe and qvmonitor.exe console programs,
# all three with their resources (icon, version, manifest); qvsched.exe still
# says its --version into the console of a program that started it, here the
# test program run by Wine on a terminal of its own (script), so that it has
# a console to read back; started with no console, it shows a refusal in a
# message box; and it ends on the installer's stop request. The last two on
# an X server of their own (wine-display-run.sh).
#
#   scripts/windows-programs-test.sh BUILD_DIR
#
# Exits 77 (skipped) where the mingw objdump, Wine, script, Xvfb or xdotool
# is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

objdump=x86_64-w64-mingw32-objdump
for tool in "$objdump" wine script Xvfb xdotool; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The PE subsystem: 2 a window program, 3 a console program.
check_program() {
  local name=$1 subsystem=$2 headers
  headers=$("$objdump" -p "$build/$name")
  grep -Eq "^Subsystem[[:space:]]+0*$subsystem[[:space:]]" <<< "$headers" ||
    fail "$name: $(grep '^Subsystem' <<< "$headers"), not subsystem $subsystem"
  # The data directory's resource entry has a size once there are resources.
  grep -Eq "Resource Directory" <<< "$headers" &&
    ! grep -Eq "^Entry 2 0+ 0+ Resource Directory" <<< "$headers" ||
    fail "$name has no resources"
}
check_program qvsched.exe 2
check_program qvschedctl.exe 3
check_program qvmonitor.exe 3

# Under a terminal, Wine gives the test program a console whose screen it
# can read; the test passes only where it ran, not skipped.
result=$build/programs-test-console.xml
rm -f "$result"
# Wine's drive Z: is the root of this file system.
result_windows="Z:${result//\//\\}"
script -qec "bash '$here/wine-run.sh' '$build/qvcore_tests.exe' \
  --gtest_filter='QvschedExe.*Console*' --gtest_output='xml:$result_windows'" \
  /dev/null > "$build/programs-test-console.log" 2>&1 < /dev/null || true
if [ ! -f "$result" ]; then
  fail "the console test left no result; its output is in $build/programs-test-console.log"
elif ! grep -q 'result="completed"' "$result" || grep -q '<failure' "$result"; then
  fail "qvsched.exe --version did not reach the console of its starter: $(cat "$result")"
fi

# On a display: a refusal to start, started as from the Start menu, comes in
# a message box; and the stop request the installer sends ends a scheduler.
result=$build/programs-test-display.xml
rm -f "$result"
result_windows="Z:${result//\//\\}"
bash "$here/wine-display-run.sh" "$build/qvcore_tests.exe" \
  --gtest_filter='QvschedExe.ARefusal*:*AStopRequest*' --gtest_output="xml:$result_windows" \
  > "$build/programs-test-display.log" 2>&1 < /dev/null || true
if [ ! -f "$result" ]; then
  fail "the display tests left no result; their output is in $build/programs-test-display.log"
elif grep -q '<failure' "$result" || grep -q 'result="skipped"' "$result"; then
  fail "the display tests did not all pass: $(cat "$result")"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the programs are built as they should be, and qvsched.exe says what it has to say"
