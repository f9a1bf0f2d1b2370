#!/bin/bash
# A burst of starts end to end: the real qvsched, headless, on a schedule of
# EVENTS events that all come due in the same second (the clock shifted with
# libfaketime), each starting a program that exits at once. Prints how long
# the burst took, and the scheduler's resident size just before the burst and
# SETTLE seconds after it; fails when the latter is more than 10% above the
# former (freed memory must go back to the system).
#
#   bash bench/burst.sh [BUILD_DIR] [EVENTS] [SETTLE]   (defaults: build/release 200 60)
set -euo pipefail
build=${1:-build/release}
events=${2:-200}
settle=${3:-60}

lib=""
for p in /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 /usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1 \
         /usr/lib/faketime/libfaketime.so.1; do
  [ -e "$p" ] && lib=$p && break
done
[ -n "$lib" ] || { echo "burst.sh: libfaketime is not installed (apt-get install faketime)" >&2; exit 2; }

dir=$(mktemp -d)
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
mkdir -p "$dir/windows" "$dir/state"
{
  printf '[Globals]\r\nMaxEventID=%d\r\n[EventList]\r\n' "$events"
  for n in $(seq 1 "$events"); do printf 'Event%d=event %d\r\n' "$n" "$n"; done
  for n in $(seq 1 "$events"); do
    printf '[Event%d]\r\nProgram=/bin/true\r\nCommandLine=START(E%d.MIS) CLOSE\r\nFrequency=DAILY\r\n' "$n" "$n"
    printf 'StartTime=10:30 PM\r\nLastRun=0\r\n'
  done
} > "$dir/qvsched.ini"

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

# Six seconds before the events' time: the load is done well before the burst.
LD_PRELOAD=$lib FAKETIME="@1998-12-07 22:29:54" FAKETIME_DONT_RESET=1 WINDIR="$dir/windows" \
  XDG_STATE_HOME="$dir/state" DISPLAY= WAYLAND_DISPLAY= \
  "$build/qvsched" --headless --schedule "$dir/qvsched.ini" > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
sleep 5
before=$(rss "$pid")
start=$(date +%s.%N)
until [ "$(grep -c ' started: ' "$dir/out.txt" || true)" -ge "$events" ]; do
  kill -0 "$pid" 2>/dev/null || { echo "burst.sh: qvsched ended:" >&2; cat "$dir/err.txt" >&2; exit 1; }
  sleep 0.05
done
end=$(date +%s.%N)
peak=$(rss "$pid")
sleep "$settle"
after=$(rss "$pid")
echo "events: $events  burst: $(echo "$end - $start" | bc) s (from about 1 s before the events' second)"
echo "resident: before ${before} KiB, at the end of the burst ${peak} KiB, ${settle} s after ${after} KiB"
limit=$((before + before / 10))
if [ "$after" -gt "$limit" ]; then
  echo "burst.sh: the resident size ${settle} s after the burst is more than 10% above the one before it" >&2
  exit 1
fi
echo "within 10% of before"
