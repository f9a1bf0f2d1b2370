#!/usr/bin/env bash
# Screenshots of qvsched.exe's windows as the native front-end draws them
# under Wine: the main window, the event editor (also with a check box
# focused), the time editor and the error dialog (before and after More),
# as PNG files for a person to look at.
#
#   scripts/windows-screenshots.sh BUILD_DIR [OUT_DIR] [DPI]
#
# BUILD_DIR holds qvsched.exe; the pictures go to OUT_DIR (default
# BUILD_DIR/screenshots). DPI is the display's scaling as Windows keeps it
# (HKCU\Control Panel\Desktop, LogPixels): 96 for 100% (the default), 192
# for 200%; the pictures of another scaling than 100% are named with it
# (main-window-192dpi.png). Needs Xvfb, xdotool, Wine and ImageMagick's import.
set -euo pipefail
build=$(cd "$1" && pwd)
out=${2:-$build/screenshots}
dpi=${3:-96}
suffix=
[ "$dpi" = 96 ] || suffix=-${dpi}dpi
# A screen as much larger as the scaling, so that no window runs off it.
QV_SCREEN=$((1024 * dpi / 96))x$((768 * dpi / 96))x24
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-desktop.sh"

missing=$(qv_desktop_missing)
command -v import > /dev/null || missing=${missing:-import}
if [ -n "$missing" ]; then
  echo "$missing is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

work=$build/screenshot-run
rm -rf "$work"
dir=$work/run
mkdir -p "$dir/windows" "$out"
cp "$build/qvsched.exe" "$dir/"
qv_desktop_start "$work"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f > /dev/null 2>&1
wineserver -w

printf '@exit 0\r\n' > "$dir/job.cmd"
: > "$dir/A.MIS"
: > "$dir/B.MIS"
printf '[Application]\r\nPath=%s\r\n[LogFile]\r\nLogFile=errors.log\r\n' "$(winepath -w "$dir")" \
  > "$dir/windows/quorvx.ini"
schedule() {
  printf '[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=Daily at 10:30 PM run %s\r\n[Event1]\r\nProgram=%s\r\nCommandLine=START(A.MIS)\r\nMissionList=A.MIS\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\nStartDate=%s\r\nLastRun=0\r\n' \
    "$(winepath -w "$dir/job.cmd")" "$(winepath -w "$dir/job.cmd")" "$1" > "$dir/qvsched.ini"
}

# The window with the focus, its frame included, once it has settled.
shoot() {
  qv_focus_comes_to "$1"
  sleep 1.5
  local name=${2%.png}$suffix.png
  import -window "$(xdotool getwindowfocus)" "$out/$name"
  echo "$out/$name"
}

schedule 12/7/1998
qv_start_program "$dir" "$dir/windows" --window
shoot "Quorvex Scheduler:" main-window.png
qv_keys alt+m
shoot "Schedule Event" event-editor.png
# Close on Completion focused from the keyboard, which shows the focus frame
# (its accelerator ticks it): the frame stays under Run Program Minimized,
# which overlaps it.
qv_keys alt+l Tab shift+Tab
shoot "Schedule Event" event-editor-focused-check.png
qv_keys alt+t
shoot "Schedule Time - " time-editor.png
qv_keys Escape
qv_focus_comes_to "Schedule Event"
qv_keys Escape
qv_focus_comes_to "Quorvex Scheduler:"
qv_stop_program

# A start date that is no date: the load reports it in the error dialog.
schedule "not a date"
qv_start_program "$dir" "$dir/windows" --window
shoot "An error has occured in" error-dialog.png
qv_keys alt+m
sleep 1
shoot "An error has occured in" error-dialog-more.png
