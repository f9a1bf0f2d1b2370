# Sourced by the scripts that drive qvsched.exe's window under Wine: an X
# server of their own (Xvfb, no window manager, so Wine draws the window
# frames itself), a Wine prefix of their own, and helpers to start the
# program, follow the keyboard focus and type. Needs Xvfb, xdotool and Wine;
# qv_desktop_missing says which is not installed.

qv_desktop_missing() {
  local tool
  for tool in Xvfb xdotool wine wineserver winepath; do
    command -v "$tool" > /dev/null || { echo "$tool"; return; }
  done
}

# qv_desktop_start WORK: the display and the prefix (WORK/prefix). The
# screen is 1024x768 unless QV_SCREEN says otherwise (WIDTHxHEIGHTxDEPTH).
qv_desktop_start() {
  local work=$1 fifo
  mkdir -p "$work"
  fifo=$work/display.fifo
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -noreset -screen 0 "${QV_SCREEN:-1024x768x24}" -nolisten tcp 3> "$fifo" > /dev/null 2>&1 &
  QV_XVFB_PID=$!
  local number
  read -r -t 20 number < "$fifo" || { echo "Xvfb did not start" >&2; return 1; }
  rm -f "$fifo"
  export DISPLAY=:$number
  export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset WAYLAND_DISPLAY
  wine wineboot --init > /dev/null 2>&1
  # Without a window manager Wine would wait for one to map each window.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f > /dev/null 2>&1
  wineserver -w
  trap qv_desktop_stop EXIT
}

qv_desktop_stop() {
  qv_stop_program
  wineserver -k 2> /dev/null || true
  [ -n "${QV_XVFB_PID:-}" ] && kill "$QV_XVFB_PID" 2> /dev/null
  QV_XVFB_PID=
}

# qv_start_program DIR WINDOWS_DIR ARGS...: runs DIR/qvsched.exe in DIR with
# the Windows folder WINDOWS_DIR (both Unix paths), its standard error into
# DIR/stderr.txt.
qv_start_program() {
  local dir=$1 windir=$2
  shift 2
  {
    printf '@echo off\r\n'
    printf 'set WINDIR=%s\r\n' "$(winepath -w "$windir")"
    printf 'cd /d "%s"\r\n' "$(winepath -w "$dir")"
    printf 'qvsched.exe %s\r\n' "$*"
  } > "$dir/run.cmd"
  (cd "$dir" && exec wine cmd /c run.cmd > /dev/null 2> "$dir/stderr.txt") &
  QV_PROGRAM_PID=$!
}

qv_stop_program() {
  [ -n "${QV_PROGRAM_PID:-}" ] || return 0
  kill "$QV_PROGRAM_PID" 2> /dev/null || true
  wineserver -k 2> /dev/null || true
  wait "$QV_PROGRAM_PID" 2> /dev/null || true
  QV_PROGRAM_PID=
}

# The title of the window with the keyboard focus.
qv_focused() { xdotool getwindowfocus getwindowname 2> /dev/null || true; }

# qv_focus_comes_to TITLE_START: waits up to 20 s for the focus to be in a
# window whose title begins so.
qv_focus_comes_to() {
  local i
  for i in $(seq 200); do
    case "$(qv_focused)" in "$1"*) return 0 ;; esac
    sleep 0.1
  done
  echo "the focus is on \"$(qv_focused)\", not on \"$1\"" >&2
  return 1
}

qv_keys() { xdotool key --delay 60 "$@"; }
qv_type() { xdotool type --delay 40 "$1"; }
