#!/usr/bin/env bash
# Builds the Windows installer from a build folder and checks it under Wine:
# a silent installation into the user's programs folder with its Start-menu
# entry and its entry in the list of installed programs, the installed
# qvsched.exe --version, a silent uninstallation that removes the program and
# keeps the schedule, then the same with the start at login chosen and the
# schedule removed. Then an upgrade over a running scheduler, which is asked
# to end, keeps the schedule, the error log and the start at login, and is
# started again; and an uninstallation that ends a window and a headless
# scheduler before it removes the program.
#
#   scripts/windows-installer-test.sh BUILD_DIR VERSION
#
# BUILD_DIR holds qvsched.exe (and what else the installer takes). The test
# works in BUILD_DIR/installer-test, with a Wine prefix and an X server of its
# own. Exits 77 (skipped) where makensis, Wine, Xvfb or xdotool is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/wine-desktop.sh"

missing=$(qv_desktop_missing)
command -v makensis > /dev/null || missing=${missing:-makensis}
if [ -n "$missing" ]; then
  echo "SKIPPED: $missing is not installed (scripts/setup.sh installs it)"
  exit 77
fi

work=$build/installer-test
rm -rf "$work"
mkdir -p "$work"
installer=$work/qvsched-$version-win64.exe
makensis -V2 -DBUILD_DIR="$build" -DVERSION="$version" -DOUTFILE="$installer" \
  "$here/packaging/windows/qvsched.nsi" > "$work/makensis.log" 2>&1 || {
  cat "$work/makensis.log"
  exit 1
}

# A quiet prefix of its own, without the prompts for Mono and Gecko, and a
# display, which the scheduler's window and its stop request need.
qv_desktop_start "$work"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
windows_path() { wine cmd /c echo "%$1%" 2> /dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2> /dev/null; }
run_key_set() {
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v qvsched > /dev/null 2>&1
}
# Runs a Windows program and waits for it and everything it started
# (the uninstaller runs a copy of itself from the temporary folder).
run() {
  wine "$@" > /dev/null 2>&1
  wineserver -w
}

program=$(windows_path LOCALAPPDATA)\\Programs\\qvsched\\qvsched.exe
folder=$(unix_path "$(windows_path LOCALAPPDATA)\\Programs\\qvsched")
shortcut=$(unix_path "$(windows_path APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Quorvex Scheduler.lnk")

echo "installing silently"
run "$installer" /S
[ -f "$folder/qvsched.exe" ] || fail "qvsched.exe is not in $folder"
[ -f "$folder/uninstall.exe" ] || fail "the uninstaller is not in $folder"
[ -f "$shortcut" ] || fail "no Start-menu entry at $shortcut"
run_key_set && fail "the start at login is set without being chosen"
got=$(wine "$folder/qvsched.exe" --version 2> /dev/null | tr -d '\r')
[ "$got" = "qvsched $version" ] || fail "the installed qvsched.exe --version says \"$got\""
# What the list of installed programs shows.
uninstall_value() {
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\qvsched' /v "$1" 2> /dev/null |
    tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
[ "$(uninstall_value DisplayVersion)" = "$version" ] || fail "DisplayVersion is \"$(uninstall_value DisplayVersion)\""
[ "$(uninstall_value Publisher)" = "Quorvex" ] || fail "Publisher is \"$(uninstall_value Publisher)\""
[ "$(uninstall_value DisplayIcon)" = "$program,0" ] || fail "DisplayIcon is \"$(uninstall_value DisplayIcon)\""
size=$(uninstall_value EstimatedSize)
[ $((size)) -gt 1000 ] || fail "EstimatedSize is \"$size\" (KB)"

echo "turning the start at login on and off with qvsched itself"
run "$folder/qvsched.exe" --autostart on
run_key_set || fail "qvsched.exe --autostart on set no start at login"
run "$folder/qvsched.exe" --autostart off
run_key_set && fail "qvsched.exe --autostart off left the start at login"
run "$folder/qvsched.exe" --autostart on

echo "uninstalling silently, keeping the schedule"
printf '[Globals]\r\nMaxEventID=0\r\n' > "$folder/qvsched.ini"
run "$folder/uninstall.exe" /S
[ -e "$folder/qvsched.exe" ] && fail "qvsched.exe is still there after the uninstallation"
[ -e "$folder/uninstall.exe" ] && fail "the uninstaller is still there"
[ -e "$shortcut" ] && fail "the Start-menu entry is still there"
[ -f "$folder/qvsched.ini" ] || fail "the schedule went with the program"
run_key_set && fail "the start at login qvsched set outlived the uninstallation"

echo "installing with the start at login, then uninstalling with the schedule"
run "$installer" /S /STARTATLOGIN
run_key_set || fail "/STARTATLOGIN set no start at login"
[ -f "$folder/qvsched.ini" ] || fail "the installation replaced the kept schedule"
run "$folder/uninstall.exe" /S /REMOVESCHEDULE
run_key_set && fail "the start at login outlived the uninstallation"
[ -e "$folder" ] && fail "/REMOVESCHEDULE left the folder: $(ls -A "$folder")"

# The scheduler's main window is on the display.
main_window_shown() { [ -n "$(xdotool search --name '^Quorvex Scheduler:' 2> /dev/null)" ]; }
# wait_until SECONDS COMMAND...: true once COMMAND succeeds.
wait_until() {
  local limit=$1 i
  shift
  for i in $(seq "$limit"); do
    "$@" && return 0
    sleep 1
  done
  return 1
}
process_ended() { ! kill -0 "$1" 2> /dev/null; }

echo "upgrading over a running scheduler"
run "$installer" /S /STARTATLOGIN
printf '[Globals]\r\nMaxEventID=0\r\n' > "$folder/qvsched.ini"
printf 'an error of an earlier run\r\n' > "$folder/errors.log"
wine "$program" > /dev/null 2> "$work/first.txt" &
first=$!
wait_until 30 main_window_shown ||
  fail "the scheduler started for the upgrade shows no window: $(cat "$work/first.txt")"
# The installer alone: the scheduler it starts again runs on.
wine "$installer" /S > /dev/null 2>&1 || fail "the upgrade failed (status $?)"
wait_until 10 process_ended "$first" || fail "the running scheduler was not ended by the upgrade"
[ "$(cat "$folder/qvsched.ini")" = "$(printf '[Globals]\r\nMaxEventID=0\r\n')" ] ||
  fail "the upgrade changed the schedule"
[ -f "$folder/errors.log" ] || fail "the upgrade removed the error log"
run_key_set || fail "the upgrade dropped the start at login"
wait_until 30 main_window_shown || fail "the scheduler was not started again after the upgrade"

echo "uninstalling while a window and a headless scheduler run"
wine "$program" --headless --schedule "$(winepath -w "$work/other.ini")" > /dev/null 2> "$work/headless.txt" &
headless=$!
wait_until 30 grep -qs "running headless" "$work/headless.txt" || fail "the headless scheduler did not start"
wine "$folder/uninstall.exe" /S > /dev/null 2>&1
timeout 60 wineserver -w || fail "a scheduler was still running a minute after the uninstallation"
process_ended "$headless" || fail "the headless scheduler was not ended"
[ -e "$folder/qvsched.exe" ] && fail "qvsched.exe is still there after the uninstallation"
[ -f "$folder/qvsched.ini" ] || fail "the schedule went with the program"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the installer installs, runs and uninstalls as it should"
