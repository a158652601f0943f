# Sourced by the scripts that run a real host: the pieces they share. The
# caller sets work (its scratch folder) and defines fail MESSAGE.

log() { printf '[%3ds] %s\n' "$SECONDS" "$*"; }

# Stops a process started with setsid and everything it started, politely
# first; a process that is gone already is no error.
stop_process_group() {
  local pid=$1 waited=0
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt 50 ]; do sleep 0.1; waited=$((waited + 1)); done
  kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
}

# start_xvfb FONT_PATH: a private server with the given core font path;
# sets xvfb_pid and exports DISPLAY. Display 0 is left alone, as by the tests'
# own servers (tests/xserver/XvfbServer.cpp): a program started without DISPLAY
# tries ":0.0", and would end with this server. Another test taking the same
# free number at the same moment wins; this one tries the next.
xvfb_pid=
start_xvfb() {
  local fdfile=$work/display waited number failures=0
  for number in $(seq 1 999); do
    if [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; then continue; fi
    : >"$fdfile"
    Xvfb ":$number" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -fp "$1" 3>"$fdfile" \
      >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    waited=0
    while [ ! -s "$fdfile" ] && kill -0 "$xvfb_pid" 2>/dev/null && [ $waited -lt 100 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    [ -s "$fdfile" ] && break
    stop_xvfb
    xvfb_pid=
    failures=$((failures + 1))
    [ $failures -lt 10 ] || break
  done
  [ -s "$fdfile" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$fdfile")"
}

stop_xvfb() {
  [ -n "$xvfb_pid" ] || return 0
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
}
