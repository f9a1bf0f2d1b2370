#!/usr/bin/env bash
# Builds the Debian package from the release build (run scripts/test.sh
# first), checks it with lintian, installs it on this machine and checks it
# as a user meets it: the programs in /usr/bin, the desktop entry, the manual
# pages, the systemd user unit, and a headless run by an ordinary user that
# keeps its schedule in that user's configuration folder. Removing the
# package must leave the user's schedule alone. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "package-check: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "run as root: it installs the package"

cmake --build --preset release --target package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
deb=build/release/qvsched_${version}-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb"

echo "== lintian $deb"
lintian --allow-root --fail-on error "$deb"

echo "== install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "./$deb" > /dev/null
/usr/bin/qvsched --version
/usr/bin/qvschedctl --help | head -n 1
module=$(dpkg -L qvsched | grep '/qvsched-window.so$') || fail "the package holds no window module"
echo "window module: $module"
desktop-file-validate /usr/share/applications/qvsched.desktop
echo "desktop entry: valid"
for page in qvsched qvschedctl qvmonitor; do
  warnings=$(groff -man -Tutf8 -ww -z "man/$page.1" 2>&1)
  [ -z "$warnings" ] || fail "man/$page.1: $warnings"
  [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "man $page finds no installed page"
  MANWIDTH=80 man -l "/usr/share/man/man1/$page.1.gz" > /dev/null
done
echo "manual pages: render without warnings"
systemd-analyze verify /usr/lib/systemd/user/qvsched.service
grep -qx 'ExecStart=/usr/bin/qvsched --headless' /usr/lib/systemd/user/qvsched.service
grep -qx 'ExecReload=/bin/kill -HUP $MAINPID' /usr/lib/systemd/user/qvsched.service
echo "systemd user unit: verified"

echo "== an ordinary user"
user=qvsched-check
id -u "$user" > /dev/null 2>&1 || useradd -m -s /bin/sh "$user"
home=$(getent passwd "$user" | cut -d: -f6)
# A throwaway account: every run starts from no configuration at all.
rm -rf "$home/.config"
schedule=$home/.config/quorvex/qvsched.ini
as_user() { runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

status=0
as_user /usr/bin/qvschedctl check > "$out/check" || status=$?
[ "$status" -eq 1 ] && grep -qF "\"$schedule\" does not exist" "$out/check" ||
  fail "qvschedctl check does not name $schedule: $(cat "$out/check")"
echo "qvschedctl check: $(cat "$out/check")"

status=0
as_user timeout 5 /usr/bin/qvsched --headless > "$out/stdout" 2> "$out/stderr" || status=$?
[ "$status" -eq 124 ] || fail "the headless scheduler stopped with $status: $(cat "$out/stderr")"
grep -qF "running headless on $schedule " "$out/stderr" ||
  fail "the headless scheduler did not use $schedule: $(cat "$out/stderr")"
echo "headless run: $(head -n 1 "$out/stderr")"
[ "$(stat -c %a "$home/.config/quorvex")" = 700 ] || fail "$home/.config/quorvex is not private"

as_user /usr/bin/qvsched --autostart on
desktop-file-validate "$home/.config/autostart/qvsched.desktop"
as_user /usr/bin/qvsched --autostart off
[ ! -e "$home/.config/autostart/qvsched.desktop" ] || fail "--autostart off left the entry"

as_user sh -c "printf '[Globals]\nMaxEventID=1\n[EventList]\nEvent1=Daily at 10:30 PM run /bin/true\n[Event1]\nProgram=/bin/true\nFrequency=DAILY\nStartTime=10:30 PM\nLastRun=0\n' > '$schedule'"
as_user /usr/bin/qvschedctl check

# The window front-end loads from the package's private folder.
status=0
as_user xvfb-run -a timeout 5 /usr/bin/qvsched > /dev/null 2> "$out/stderr" || status=$?
[ "$status" -eq 124 ] && grep -qF "running with its window on $schedule" "$out/stderr" ||
  fail "the window did not start (status $status): $(cat "$out/stderr")"
echo "window: $(grep -F 'running with its window' "$out/stderr")"

# Root may write /usr/bin, and still keeps its schedule in its own folder.
root_help=$(env -u XDG_CONFIG_HOME HOME="$out/admin" /usr/bin/qvsched --help | tail -n 1)
[ "$root_help" = "Schedule file: $out/admin/.config/quorvex/qvsched.ini" ] ||
  fail "root's schedule: $root_help"
before=$(md5sum < "$schedule")

echo "== remove"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq qvsched > /dev/null
[ ! -e /usr/bin/qvsched ] || fail "/usr/bin/qvsched is still there"
[ "$(md5sum < "$schedule")" = "$before" ] || fail "removing the package changed $schedule"
echo "removed; $schedule kept"
echo "package-check: all checks passed"
