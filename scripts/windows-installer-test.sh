#!/usr/bin/env bash
# Builds the Windows installer from a build folder and checks it under Wine:
# a silent installation into the user's programs folder with its Start-menu
# entry, the installed qvsched.exe --version, a silent uninstallation that
# removes the program and keeps the schedule, then the same with the start
# at login chosen and the schedule removed.
#
#   scripts/windows-installer-test.sh BUILD_DIR VERSION
#
# BUILD_DIR holds qvsched.exe (and what else the installer takes). The test
# works in BUILD_DIR/installer-test, with a Wine prefix of its own. Exits 77
# (skipped) where makensis or Wine is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
here=$(cd "$(dirname "$0")/.." && pwd)

for tool in makensis wine wineserver; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done

work=$build/installer-test
rm -rf "$work"
mkdir -p "$work"
installer=$work/qvsched-$version-win64.exe
makensis -V2 -DBUILD_DIR="$build" -DVERSION="$version" -DOUTFILE="$installer" \
  "$here/packaging/windows/qvsched.nsi" > "$work/makensis.log" 2>&1 || {
  cat "$work/makensis.log"
  exit 1
}

# A quiet prefix of its own, without the prompts for Mono and Gecko.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine wineboot --init > /dev/null 2>&1
wineserver -w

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

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the installer installs, runs and uninstalls as it should"
