#!/usr/bin/env bash
# The real qvsched.exe window driven from the keyboard alone under Wine, on
# an X server of its own: New, the program typed, a Mission added, the time
# set, Finished; the schedule file checked after each step.
#
#   scripts/windows-keyboard-test.sh BUILD_DIR
#
# BUILD_DIR holds qvsched.exe. Works in BUILD_DIR/keyboard-test. Exits 77
# (skipped) where Xvfb, xdotool or Wine is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-desktop.sh"

missing=$(qv_desktop_missing)
if [ -n "$missing" ]; then
  echo "SKIPPED: $missing is not installed (scripts/setup.sh installs it)"
  exit 77
fi

work=$build/keyboard-test
rm -rf "$work"
dir=$work/run
mkdir -p "$dir/windows"
cp "$build/qvsched.exe" "$dir/"
qv_desktop_start "$work"

job=$(winepath -w "$dir/job.cmd")
# The same inside the patterns below, where a backslash starts an escape.
job_pattern=${job//\\/\\\\}
printf '@exit 0\r\n' > "$dir/job.cmd"
: > "$dir/A.MIS"
printf '[Application]\r\nPath=%s\r\n[LogFile]\r\nLogFile=errors.log\r\n' "$(winepath -w "$dir")" \
  > "$dir/windows/quorvx.ini"
printf '[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=Daily at 10:30 PM run old\r\n[Event1]\r\nProgram=%s\r\nCommandLine=\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\nStartDate=12/7/1998\r\nLastRun=0\r\n' \
  "$job" > "$dir/qvsched.ini"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# Whether the schedule holds TEXT (CR LF written as \r\n).
holds() { grep -qF "$(printf '%b' "$1")" <(tr -d '\0' < "$dir/qvsched.ini"); }
# Waits up to 10 s for the schedule to hold TEXT.
comes_to_hold() {
  local i
  for i in $(seq 100); do
    holds "$1" && return 0
    sleep 0.1
  done
  fail "the schedule lacks \"$1\":"
  cat "$dir/qvsched.ini"
  return 1
}
# Stops here when the focus does not come where the walk needs it.
focus_or_stop() {
  qv_focus_comes_to "$1" && return 0
  fail "the walk stops"
  cat "$dir/stderr.txt"
  exit 1
}

qv_start_program "$dir" "$dir/windows" --window
focus_or_stop "Quorvex Scheduler:"

echo "New: the editor opens on event 2"
qv_keys alt+n
focus_or_stop "Schedule Event"
comes_to_hold 'MaxEventID=2' || true

echo "the program typed, a Mission added"
qv_keys alt+p Home shift+End
qv_type "$job"
# The Missions to choose from (its label's accelerator), then ">>".
qv_keys alt+m Tab space

echo "the time set from the keyboard"
qv_keys alt+t
focus_or_stop "Schedule Time - "
holds '[Event2]' && fail "the event editor wrote before Finished"
# The arrow keys move through the option group and select; Tab leaves it
# for the time box, whose text it selects.
qv_keys Down Down Up Tab
qv_type "06:05 AM"
qv_keys Return
focus_or_stop "Schedule Event"
comes_to_hold '[Event2]\r\nFrequency=WEEKLY\r\nStartTime=06:05 AM\r\n' || true

echo "Finished"
qv_keys alt+f
focus_or_stop "Quorvex Scheduler:"
comes_to_hold "Program=$job_pattern\\r\\nCommandLine=START(A.MIS)\\r\\n" || true
holds 'MissionList=A.MIS\r\n' || fail "no MissionList=A.MIS"
holds " at 06:05 AM run $job_pattern START(A.MIS)\\r\\n" || fail "the event list lacks the new event"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the keyboard walk leaves the schedule as it should"
