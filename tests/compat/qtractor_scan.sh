#!/usr/bin/env bash
# Qtractor's plug-in scanner helper loads the library and tells what it found,
# once without any X display and once on a private Xvfb: the line must be the
# same. The helper reads "TYPE:path" lines on stdin and answers each with
#   TYPE|name|audio-ins:audio-outs|midi-ins:midi-outs|params-in:params-out|flags|path|index|unique-id
# where the flags list GUI for a plug-in with an editor. The scanner never
# opens the editor, so it makes no X request of ours: the library has to load
# with or without a display.
#
# Qtractor's session engine needs the ALSA sequencer (/dev/snd/seq), which
# machines without sound hardware (containers, CI runners) lack: without it
# the main window still comes up (and ignores SIGTERM), but no track runs, so
# the plug-in cannot be put into a session and its editor not opened there.
# The session part is therefore not run; the script says whether the
# sequencer exists and checks the scanner.
#   qtractor_scan.sh LIBRARY
set -euo pipefail

scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
font_path=/usr/share/fonts/X11/misc

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

plugin=$(realpath "${1:?library path}")
[ -f "$plugin" ] || fail "$plugin does not exist"
[ -x "$scanner" ] || fail "$scanner is missing: install the qtractor package (bash scripts/setup-machine.sh)"
command -v Xvfb >/dev/null || fail "Xvfb is missing (bash scripts/setup-machine.sh)"

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/config"

expected="VST|Velvetquench|2:2|1:1|8:0|GUI,EXT,RT|$plugin|0|0x56716368"

scan() { # NAME ENV...
  local name=$1 got
  shift
  got=$(echo "VST:$plugin" | env -u DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/config" "$@" \
    timeout 30 "$scanner" 2>"$work/$name.err") || fail "$name: the scanner failed: $(cat "$work/$name.err")"
  [ "$got" = "$expected" ] || fail "$name: the scanner answered '$got', expected '$expected' ($(cat "$work/$name.err"))"
  echo "$name: $got"
}

scan no-display

fdfile=$work/display
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset -fp "$font_path" 3>"$fdfile" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
waited=0
while [ ! -s "$fdfile" ] && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
[ -s "$fdfile" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
scan private-xvfb DISPLAY=":$(head -n1 "$fdfile")"

if [ -e /dev/snd/seq ]; then
  echo "note: /dev/snd/seq exists, but the Qtractor session with the editor is not part of this check"
else
  echo "note: no ALSA sequencer (/dev/snd/seq) here: Qtractor's session engine cannot start, only its scanner is checked"
fi
echo "all passed"
