#!/usr/bin/env bash
# wine-run.sh PROGRAM [ARGUMENTS...] - runs one Windows program of the cross
# build under Wine, without a display or a question to anyone, and passes its
# exit status on. The build's tests and their discovery run through it.
#
# Wine keeps its own "C: drive" (the prefix) under the build folder, made once
# and shared by the runs that follow; a lock keeps parallel runs from making it
# twice. WINEPREFIX set by the caller is used as it is.
set -euo pipefail

program=$1
wine=$(command -v wine64 || command -v wine || true)
[ -x "/usr/lib/wine/wine64" ] && wine=/usr/lib/wine/wine64
[ -n "$wine" ] || { echo "wine-run: Wine is not installed (apt-get install wine wine64)" >&2; exit 127; }

# The build folder: the nearest folder above the program that holds a CMake cache.
# Wine takes only an absolute prefix, so the fallback is the program's own
# folder as a full path.
build_dir() {
  local dir start
  start=$(cd "$(dirname "$program")" && pwd)
  dir=$start
  while [ "$dir" != / ]; do
    [ -f "$dir/CMakeCache.txt" ] && { echo "$dir"; return; }
    dir=$(dirname "$dir")
  done
  echo "$start"
}

export WINEPREFIX=${WINEPREFIX:-$(build_dir)/wineprefix}
export WINEDEBUG=-all
# No offer to install .NET or the HTML engine, no debugger started on a
# crash (death tests crash on purpose), and no window of any kind.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/.qv-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.qv-ready" ]; then
      if ! "$wine" wineboot -i > "$WINEPREFIX.log" 2>&1; then
        cat "$WINEPREFIX.log" >&2
        echo "wine-run: cannot make the Wine prefix $WINEPREFIX" >&2
        exit 1
      fi
      wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
      "$wineserver" -w
      touch "$WINEPREFIX/.qv-ready"
    fi
  ) 9> "$WINEPREFIX.lock"
fi

# Now and then Wine fails to start a program at all on a loaded machine: it
# ends within a few hundredths of a second with a failure status and nothing
# written, where no program of ours gets that far under Wine in under a
# tenth of a second. Such a start is tried again, twice at most, saying so;
# a program that ran and failed is never run twice.
for attempt in 1 2 3; do
  started=$(date +%s%N)
  status=0
  "$wine" "$@" || status=$?
  took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
  if [ "$status" -eq 0 ] || [ "$took_ms" -ge 100 ] || [ "$attempt" -eq 3 ]; then exit "$status"; fi
  echo "wine-run: Wine ended $1 after ${took_ms} ms with status $status before it ran; starting it again" >&2
done
