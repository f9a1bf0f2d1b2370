#!/bin/bash
# A burst of starts end to end: the real qvsched, headless, on a schedule of
# EVENTS events of which the first DUE come due in the same second, 10:30 PM,
# and the next NEXT a minute later (the clock shifted with libfaketime, which
# the started programs inherit); the others are due in the morning. Each
# started program writes down its own start time and ends. Prints how late
# the programs started after their window opened (2 seconds before the start
# time; it closes 2 seconds after it), and the scheduler's resident size just
# before the burst and SETTLE seconds after it. Fails when a program started
# outside its window, an event did not start, or the resident size SETTLE
# seconds after the burst is more than 10% above the one before it (freed
# memory must go back to the system).
#
#   bash bench/burst.sh [BUILD_DIR] [EVENTS] [DUE] [NEXT] [SETTLE]
#   (defaults: build/release 200 200 0 60; the goal: 32767 1000 5 60)
set -euo pipefail
build=${1:-build/release}
events=${2:-200}
due=${3:-$events}
next=${4:-0}
settle=${5:-60}
[ $((due + next)) -le "$events" ] || { echo "burst.sh: DUE + NEXT is more than EVENTS" >&2; exit 2; }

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
mkdir -p "$dir/windows" "$dir/state" "$dir/marks"
printf '#!/bin/sh\ndate +%%s.%%N > "%s/$1"\n' "$dir/marks" > "$dir/job.sh"
chmod 700 "$dir/job.sh"
awk -v events="$events" -v due="$due" -v next_="$next" -v job="$dir/job.sh" 'BEGIN {
  printf "[Globals]\r\nMaxEventID=%d\r\n[EventList]\r\n", events
  for (n = 1; n <= events; n++) printf "Event%d=event %d\r\n", n, n
  for (n = 1; n <= events; n++) {
    time = n <= due ? "10:30 PM" : n <= due + next_ ? "10:31 PM" : "10:30 AM"
    printf "[Event%d]\r\nProgram=%s\r\nCommandLine=%d\r\nFrequency=DAILY\r\nStartTime=%s\r\nLastRun=0\r\n", n, job, n, time
  }
}' > "$dir/qvsched.ini"

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
marked() { find "$dir/marks" -type f | wc -l; }

# Twenty seconds before the events' time: the load of a large schedule is
# done well before the burst.
LD_PRELOAD=$lib FAKETIME="@1998-12-07 22:29:40" FAKETIME_DONT_RESET=1 WINDIR="$dir/windows" \
  XDG_STATE_HOME="$dir/state" DISPLAY= WAYLAND_DISPLAY= \
  "$build/qvsched" --headless --schedule "$dir/qvsched.ini" > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
sleep 16
kill -0 "$pid" 2>/dev/null || { echo "burst.sh: qvsched ended:" >&2; cat "$dir/err.txt" >&2; exit 1; }
before=$(rss "$pid")
cpu_before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
limit=$(( next > 0 ? 100 : 40 ))
for _ in $(seq 1 $((limit * 20))); do
  [ "$(marked)" -ge $((due + next)) ] && break
  kill -0 "$pid" 2>/dev/null || { echo "burst.sh: qvsched ended:" >&2; cat "$dir/err.txt" >&2; exit 1; }
  sleep 0.05
done
peak=$(rss "$pid")
cpu_after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
sleep "$settle"
after=$(rss "$pid")

# The windows open 2 seconds before 10:30 PM and 10:31 PM, in the local time
# zone the scheduler and its programs read.
open1=$(TZ=${TZ:-} date -d "1998-12-07 22:29:58" +%s)
status=0
report() {  # report NAME FIRST LAST OPEN
  local name=$1 first=$2 last=$3 open=$4
  [ "$last" -ge "$first" ] || return 0
  for n in $(seq "$first" "$last"); do
    if [ -f "$dir/marks/$n" ]; then cat "$dir/marks/$n"; else echo missing; fi
  done | awk -v open="$open" '$1 == "missing" { print; next } { printf "%.3f\n", $1 - open }' | sort -g |
    awk -v name="$name" -v count=$((last - first + 1)) '
    $1 == "missing" { missing++; next }
    { delay[++n] = $1; if ($1 < 0 || $1 >= 5) outside++ }
    END {
      if (n > 0)
        printf "%s: %d of %d started; delay after the window opened: min %.2f s, median %.2f s, max %.2f s; outside the window: %d\n",
               name, n, count, delay[1], delay[int((n + 1) / 2)], delay[n], outside
      else printf "%s: none of %d started\n", name, count
      exit (missing > 0 || outside > 0) ? 1 : 0
    }' || status=1
}
echo "events: $events, due at 10:30 PM: $due, at 10:31 PM: $next"
report "10:30 PM" 1 "$due" "$open1"
report "10:31 PM" $((due + 1)) $((due + next)) $((open1 + 60))
echo "scheduler CPU during the burst: $(( (cpu_after - cpu_before) * 1000 / $(getconf CLK_TCK) )) ms"
echo "resident: before ${before} KiB, at the end of the burst ${peak} KiB, ${settle} s after ${after} KiB"
if [ "$after" -gt $((before + before / 10)) ]; then
  echo "burst.sh: the resident size ${settle} s after the burst is more than 10% above the one before it" >&2
  status=1
fi
exit $status
