# Sourced: makes sure an X display is set, starting a private Xvfb when none is.
# The server is stopped when the calling shell exits. -noreset: a server that
# resets whenever its last client leaves refuses the next test's connection meanwhile.
# The font path is explicit: the built-in one takes every font directory the
# machine has, and a scalable set some other package installed then answers the
# editor's font names instead of the 75 and 100 dpi bitmap fonts.
vq_font_path=/usr/share/fonts/X11/misc,/usr/share/fonts/X11/75dpi/:unscaled,/usr/share/fonts/X11/100dpi/:unscaled

# vq_at_exit COMMAND: runs COMMAND when the calling shell exits, after the
# commands registered later (one EXIT trap for all, so that a script adding its
# own clean-up does not replace another's and leave a server running).
vq_exit_actions=()
vq_at_exit() {
  vq_exit_actions=("$1" "${vq_exit_actions[@]}")
  trap vq_run_exit_actions EXIT
}
vq_run_exit_actions() {
  local action
  for action in "${vq_exit_actions[@]}"; do
    eval "$action" || true
  done
}

vq_ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -fp "$vq_font_path" 3>"$fdfile" >/dev/null 2>&1 &
  VQ_XVFB_PID=$!
  vq_at_exit 'kill "$VQ_XVFB_PID" 2>/dev/null'
  local waited=0
  while [ ! -s "$fdfile" ] && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
  if [ ! -s "$fdfile" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
  echo "Started Xvfb on $DISPLAY"
}
