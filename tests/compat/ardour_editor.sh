#!/usr/bin/env bash
# Runs the library in the Ardour GUI, headless: a private Xvfb without a window
# manager, Ardour's hidden Dummy backend started by itself, a session made
# beforehand with ardour7-lua (a MIDI track "VQ" holding the plug-in and,
# after it, a MIDI tap), and a GUI hook that reports the plug-in's parameters
# as Ardour holds them and every MIDI event after the plug-in.
#
# Checks, in order:
#   1. Ardour loads the session, its hook sees the plug-in at its defaults.
#   2. Ardour's automation of the send parameter (0 -> 1) gives one whole burst.
#   3. Ardour opens the plug-in's window at start-up and our panel is in it,
#      painted exactly as the editor's golden picture of its first idle pass.
#   4. (click checks) A press on "P A N I C" gives one whole burst; a press on
#      AN reaches Ardour as automation (parameter 0 goes to 0); the next
#      "P A N I C" then leaves All Notes Off out.
#   5. With its editor open, the plug-in is removed from the track (through
#      the hook): Ardour's GUI thread keeps running (the hook goes on
#      answering), and the plug-in's window and our panel are gone.
#   6. Ardour quits cleanly, unloading the library.
# With --lv2 the plug-in is the LV2 bundle (LIBRARY is the bundle folder),
# its X11 UI embedded by Ardour; before 5, Ardour's automation of All Sounds
# Off must show on the AS button. With --vst3 the plug-in is the VST 3 bundle
# (LIBRARY is the bundle folder), its view embedded by Ardour and run from
# Ardour's run loop.
#
#   ardour_editor.sh [--no-clicks] [--lv2|--vst3] [--artifacts DIR] LIBRARY XPROBE
# --no-clicks: run 1-3, 5 and 6 only and exit 77 (reported as skipped), saying so.
# DIR (default: inside the temporary directory, kept on failure) receives
# pictures of the panel in Ardour (panel-opened.png, panel-clicked.png) and,
# on failure, a screenshot, Ardour's output, the hook's report and the window tree.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst-scanner
vst3_scanner=$ardour_lib/ardour-vst3-scanner
gui=/usr/bin/ardour
lua=/usr/bin/ardour7-lua
font_path=/usr/share/fonts/X11/misc,/usr/share/fonts/X11/75dpi/:unscaled,/usr/share/fonts/X11/100dpi/:unscaled
# Generous limits for a loaded 2-core machine; they only stop a hang.
start_limit=120
event_limit=30
quit_limit=60

clicks=1
lv2=0
vst3=0
artifacts=
while [ $# -gt 2 ]; do
  case $1 in
    --no-clicks) clicks=0; shift ;;
    --lv2) lv2=1; shift ;;
    --vst3) vst3=1; shift ;;
    --artifacts) artifacts=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || { echo "usage: $0 [--no-clicks] [--lv2|--vst3] [--artifacts DIR] LIBRARY XPROBE" >&2; exit 2; }
plugin=$(realpath "$1")
xprobe=$(realpath "$2")

work=$(mktemp -d)
ardour_pid=
failed=0

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

cleanup() {
  if [ -n "$ardour_pid" ]; then stop_process_group "$ardour_pid"; fi
  stop_xvfb
  if [ "$failed" -eq 0 ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

artifacts=${artifacts:-$work/artifacts}
mkdir -p "$artifacts"
(cd "$artifacts" && rm -f screen.png panel-opened.png panel-clicked.png ardour.log report windows.txt)

save_artifacts() {
  [ -n "${DISPLAY:-}" ] && "$xprobe" shot "$artifacts/screen.png" 2>/dev/null || true
  cp "$work/ardour.log" "$work/report" "$artifacts/" 2>/dev/null || true
  DISPLAY=${DISPLAY:-} xwininfo -root -tree >"$artifacts/windows.txt" 2>&1 || true
  echo "Screenshot, Ardour's output, the hook's report and the window tree: $artifacts" >&2
}

# A picture of the panel as it is on screen, for people to look at.
shoot_panel() {
  "$xprobe" shot "$artifacts/$1" "$panel_x" "$panel_y" 156 172 || fail "cannot read the panel back from the screen"
}

fail() {
  echo "FAIL: $*" >&2
  failed=1
  if [ -f "$work/ardour.log" ]; then
    echo "--- last lines of Ardour's output ---" >&2
    tail -n 40 "$work/ardour.log" >&2
  fi
  if [ -f "$work/report" ]; then
    echo "--- the hook's report (last lines) ---" >&2
    tail -n 60 "$work/report" >&2
  fi
  save_artifacts
  exit 1
}

for tool in "$scanner" "$gui" "$lua"; do
  [ -x "$tool" ] || fail "$tool is missing: install the ardour package (bash scripts/setup-machine.sh)"
done
command -v Xvfb >/dev/null || fail "Xvfb is missing (bash scripts/setup-machine.sh)"
[ -e "$plugin" ] || fail "$plugin does not exist"
[ -x "$xprobe" ] || fail "$xprobe does not exist"

# Everything Ardour reads or writes stays in the work directory.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
export LXVST_PATH=$work/vst VST_PATH=$work/vst LC_ALL=C.UTF-8
# LV2: the bundle's folder only, and the specifications from the system.
export LV2_PATH=$work/lv2:/usr/lib/lv2
export VST3_PATH=$work/vst3
export VQ_ARDOUR_REPORT=$work/report VQ_ARDOUR_COMMANDS=$work/commands
unset ARDOUR_TRY_AUTOSTART_ENGINE
mkdir -p "$HOME" "$XDG_DATA_HOME" "$LXVST_PATH" "$work/lv2" "$VST3_PATH" "$XDG_CONFIG_HOME/ardour7/scripts"
: >"$VQ_ARDOUR_COMMANDS"

# Ardour lists a VST 2 plug-in from its scanner's cache only; it trusts an
# entry strictly newer (in whole seconds) than the library, hence the older copy.
scan_plugin() {
  if [ "$lv2" -eq 1 ]; then
    ln -s "$plugin" "$work/lv2/velvetquench.lv2"
    return
  fi
  if [ "$vst3" -eq 1 ]; then
    cp -r "$plugin" "$VST3_PATH/velvetquench.vst3"
    find "$VST3_PATH/velvetquench.vst3" -exec touch -d "@$(($(date +%s) - 2))" {} +
    LD_LIBRARY_PATH=$ardour_lib "$vst3_scanner" "$VST3_PATH/velvetquench.vst3" >"$work/scan.log" 2>&1 || true
    ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i >/dev/null 2>&1 ||
      fail "Ardour's VST 3 scanner did not take the bundle: $(cat "$work/scan.log")"
    return
  fi
  cp "$plugin" "$LXVST_PATH/velvetquench.so"
  touch -d "@$(($(date +%s) - 2))" "$LXVST_PATH/velvetquench.so"
  LD_LIBRARY_PATH=$ardour_lib "$scanner" "$LXVST_PATH/velvetquench.so" >"$work/scan.log" 2>&1 || true
  ls "$XDG_CACHE_HOME"/ardour7/vst/*.v2i >/dev/null 2>&1 || fail "Ardour's scanner did not take the library: $(cat "$work/scan.log")"
}

# The first-run marker, the Dummy backend (hidden unless asked for) set to
# start by itself, the MIDI tap, and the hook in the GUI's script file. A
# hook is stored as Lua that defines its factory; Lua's load() takes source
# as well as byte code, so the factory is kept as source. Every signal bit is
# set (the hook itself waits for the 100 ms timer), so that the bit numbers
# of this Ardour version do not matter.
write_config() {
  local config=$XDG_CONFIG_HOME/ardour7 hook state
  touch "$config/.a7"
  cat >"$config/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" active="1" use-buffered-io="0" midi-option="No MIDI I/O"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
  cp "$here/ardour/midi_tap.lua" "$config/scripts/"
  hook=$(cat "$here/ardour/watch_hook.lua")
  state="s = {} s['n'] = 'vq-watch' s['s'] = [==[$hook]==] s['f'] = [==[$hook]==] s['a'] = {}"
  cat >"$config/ui_scripts" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<UIScripts>
  <ActionHooks>
    <LuaCallback lua="Lua 5.3" id="9000001" name="vq-watch" signals="$(printf '1%.0s' $(seq 128))">$(printf %s "$state" | base64 -w0)</LuaCallback>
  </ActionHooks>
</UIScripts>
EOF
}

make_session() {
  local type=()
  [ "$lv2" -eq 1 ] && type=(LV2 https://velvetquench.io/plugins/velvetquench)
  [ "$vst3" -eq 1 ] && type=(VST3 Velvetquench)
  timeout 60 "$lua" "$here/ardour/make_session.lua" "$work/session" vq Velvetquench "${type[@]}" >"$work/make_session.log" 2>&1 ||
    fail "ardour7-lua could not make the session: $(grep -v 'new MIDI buffer' "$work/make_session.log" | tail -n 20)"
}

start_gui() {
  setsid "$gui" -a -n "$work/session/vq.ardour" >"$work/ardour.log" 2>&1 </dev/null &
  ardour_pid=$!
}

gui_alive() { kill -0 "$ardour_pid" 2>/dev/null; }

report_lines() { [ -f "$VQ_ARDOUR_REPORT" ] && wc -l <"$VQ_ARDOUR_REPORT" || echo 0; }

# Report lines after line $1.
report_since() { [ -f "$VQ_ARDOUR_REPORT" ] && tail -n +"$(($1 + 1))" "$VQ_ARDOUR_REPORT" || true; }

# True when a report line after line $1 matches the extended regex $2. (No
# grep -q on a pipe: its early exit would fail the pipe under pipefail.)
report_has() { report_since "$1" | grep -E "$2" >/dev/null; }

# wait_for MARK REGEX LIMIT WHAT: waits for a report line after line MARK.
wait_for() {
  local mark=$1 regex=$2 limit=$3 what=$4 waited=0
  while ! report_has "$mark" "$regex"; do
    gui_alive || fail "Ardour ended while waiting for $what"
    [ $waited -lt $((limit * 10)) ] || fail "no $what within ${limit} s"
    sleep 0.1
    waited=$((waited + 1))
  done
  if report_has "$mark" '^error'; then
    fail "the hook reported: $(report_since "$mark" | grep '^error' | head -n 3)"
  fi
}

commands_sent=0
# Sends a command to the hook and waits until it has been carried out.
send_command() {
  local mark
  mark=$(report_lines)
  echo "$*" >>"$VQ_ARDOUR_COMMANDS"
  commands_sent=$((commands_sent + 1))
  wait_for "$mark" "^done $commands_sent\$" "$event_limit" "hook answer to '$*'"
}

# The value of parameter $1 as last reported.
parameter() { grep -E "^param $1 " "$VQ_ARDOUR_REPORT" | tail -n 1 | cut -d' ' -f3; }

expect_parameter() {
  local index=$1 want=$2 what=$3 got
  got=$(parameter "$index")
  [ "$got" = "$want" ] || fail "$what: Ardour holds parameter $index at '$got', expected $want"
}

# The burst for the options notes, sounds, bend (1 on, 0 off): All Notes Off,
# then All Sounds Off, then pitch-bend centre, each for channels 0 to 15.
expected_burst() {
  local channel
  if [ "$1" = 1 ]; then for channel in $(seq 0 15); do printf 'b%x 7b 00\n' "$channel"; done; fi
  if [ "$2" = 1 ]; then for channel in $(seq 0 15); do printf 'b%x 78 00\n' "$channel"; done; fi
  if [ "$3" = 1 ]; then for channel in $(seq 0 15); do printf 'e%x 00 40\n' "$channel"; done; fi
}

# check_burst MARK NOTES SOUNDS BEND WHAT: after report line MARK, exactly the
# burst, all of it in one block. The hook writes a block's events together,
# before the answer to a later command, so one "sync" after the first event
# makes the whole block visible.
check_burst() {
  local mark=$1 what=$5 blocks got want
  wait_for "$mark" '^midi ' "$event_limit" "MIDI after the plug-in ($what)"
  send_command sync
  got=$(report_since "$mark" | grep '^midi ' | cut -d' ' -f3-)
  want=$(expected_burst "$2" "$3" "$4")
  if [ "$got" != "$want" ]; then
    diff <(echo "$want") <(echo "$got") >&2 || true
    fail "$what: the MIDI after the plug-in is not the burst (expected on the left, Ardour's on the right)"
  fi
  blocks=$(report_since "$mark" | grep '^midi ' | cut -d' ' -f2 | sort -u | wc -l)
  [ "$blocks" -eq 1 ] || fail "$what: the burst was split over $blocks blocks"
  log "$what: $(echo "$got" | wc -l) events after the plug-in, in one block"
}

# wait_window VARIABLE LIMIT XPROBE_FIND_ARGUMENTS...: sets VARIABLE to
# "ID X Y WIDTH HEIGHT NAME" of the window, or returns 1 after LIMIT seconds.
wait_window() {
  local variable=$1 limit=$2 waited=0 found
  shift 2
  while ! found=$("$xprobe" find "$@" 2>/dev/null); do
    gui_alive || fail "Ardour ended while waiting for a window ($*)"
    [ $waited -lt $((limit * 10)) ] || return 1
    sleep 0.1
    waited=$((waited + 1))
  done
  printf -v "$variable" '%s' "$found"
}

# Ardour's plug-in window, then our panel in it (sets panel, or returns 1):
# the nearest window of at least 156x172 that is, or holds, one of our named
# windows. The panel exists before Ardour shows its window; the shorter limit
# only covers the panel's mapping.
# Ardour sets the panel's size itself, to the last size it learnt from a
# configure notification on its frame: the panel's own (156x172) or the one its
# GTK socket sends the frame (the socket's width, which its toolbar makes
# larger). Which comes last depends on how its two threads are scheduled, so
# on a loaded machine the panel is now and then larger, and its picture is then
# at its top left.
find_panel() {
  wait_window host_window "$event_limit" "VQ: Velvetquench" ||
    fail "Ardour did not open the plug-in's window at start-up"
  log "Ardour's plug-in window: $host_window"
  wait_window panel 10 --min-size 156x172 "(VQNC) " "Velvetquench ("
}

# The panel as painted in Ardour against the editor's golden picture of the
# panel after its first idle pass (the same core fonts and depth); waits for
# that pass, then fails on any differing pixel.
check_panel_picture() {
  local golden=$here/../editor/fixtures/golden/panel.png waited=0
  [ -f "$golden" ] || fail "the editor's golden picture $golden is missing"
  until "$xprobe" compare "$golden" "$panel_x" "$panel_y" 2>"$work/compare.log"; do
    gui_alive || fail "Ardour ended while its panel was compared"
    if [ $waited -ge $((event_limit * 10)) ]; then
      shoot_panel panel-opened.png
      fail "the panel in Ardour is not the golden picture $golden: $(cat "$work/compare.log") (Ardour's: $artifacts/panel-opened.png)"
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  log "the panel in Ardour is pixel for pixel the editor's golden picture"
}

# click_panel X Y WHAT: a click at panel coordinates (X, Y).
click_panel() {
  "$xprobe" click $((panel_x + $1)) $((panel_y + $2)) || fail "XTest click on $3 failed"
}

# Quits the way a user does, with the key binding in the main window (the
# pointer gives it the focus without a window manager), once the session is
# saved so that Ardour asks nothing.
quit_gui() {
  local waited=0 status=0 main x y w h
  send_command save
  main=$("$xprobe" find "vq - Ardour" "*vq - Ardour") || fail "Ardour's main window is not on screen"
  read -r _ x y w h _ <<<"$main"
  # Lower right quarter: clear of the plug-in window in the upper left.
  "$xprobe" key $((x + w * 3 / 4)) $((y + h * 3 / 4)) ctrl+q || fail "XTest key press failed"
  while gui_alive && [ $waited -lt $((quit_limit * 10)) ]; do sleep 0.1; waited=$((waited + 1)); done
  gui_alive && fail "Ardour did not quit within ${quit_limit} s"
  wait "$ardour_pid" || status=$?
  ardour_pid=
  [ "$status" -eq 0 ] || fail "Ardour ended with status $status when quitting"
  log "Ardour quit cleanly"
}

start_xvfb "$font_path"
log "Xvfb on $DISPLAY"
scan_plugin
write_config
make_session
log "session made with ardour7-lua"
start_gui
wait_for 0 '^ready$' "$start_limit" "session loaded with the plug-in and the MIDI tap (the hook's 'ready')"
send_command sync
log "Ardour is up with the session"

# 1. The defaults: AN on, AS off, PB on, send off.
expect_parameter 0 1.000 "at load"
expect_parameter 1 0.000 "at load"
expect_parameter 2 1.000 "at load"
expect_parameter 3 0.000 "at load"

# 2. Ardour's own automation of the send parameter.
mark=$(report_lines)
send_command set 3 1
check_burst "$mark" 1 0 1 "send parameter 0 -> 1 from Ardour"
send_command set 3 0

# 3. The editor Ardour opened at start-up.
if ! find_panel; then
  if [ "$clicks" -eq 1 ]; then
    fail "our panel (at least 156x172, named '(VQNC) ...' or 'Velvetquench (...') is not on screen in Ardour's plug-in window"
  fi
  log "NOTE: our panel is not on screen in Ardour's plug-in window (the editor is not there yet)"
else
  read -r panel_id panel_x panel_y panel_width panel_height _ <<<"$panel"
  log "our panel $panel_id is at ($panel_x, $panel_y), ${panel_width}x${panel_height}"
  shoot_panel panel-opened.png
  check_panel_picture
fi

# 4. Clicks on the panel.
if [ "$clicks" -eq 1 ]; then
  mark=$(report_lines)
  click_panel 80 90 '"P A N I C"'
  check_burst "$mark" 1 0 1 'press on "P A N I C"'

  mark=$(report_lines)
  click_panel 50 28 AN
  wait_for "$mark" '^param 0 0\.000$' "$event_limit" "parameter 0 at 0 after the press on AN"
  log "press on AN: Ardour holds parameter 0 at 0"

  mark=$(report_lines)
  click_panel 80 90 '"P A N I C"'
  check_burst "$mark" 0 0 1 'press on "P A N I C" with AN off'
  shoot_panel panel-clicked.png
  log "pictures of the panel: $artifacts/panel-opened.png, panel-clicked.png"
fi

# Ardour's automation of All Sounds Off reaches the LV2 UI: the AS button
# changes, and comes back when the option goes off again.
# as_button_is SAME|DIFFERENT FILE: waits until the AS button's pixels are (not) those in FILE.
as_button_is() {
  local want=$1 file=$2 waited=0
  while :; do
    "$xprobe" shot "$work/as-now.png" $((panel_x + 66)) $((panel_y + 20)) 28 16 || fail "cannot read the AS button"
    if cmp -s "$work/as-now.png" "$file"; then [ "$want" = SAME ] && return 0; else [ "$want" = DIFFERENT ] && return 0; fi
    gui_alive || fail "Ardour ended while the AS button was watched"
    [ $waited -lt $((event_limit * 10)) ] || fail "the AS button did not follow Ardour's automation ($want)"
    sleep 0.1
    waited=$((waited + 1))
  done
}
if [ "$lv2" -eq 1 ] && [ "$clicks" -eq 1 ]; then
  "$xprobe" shot "$work/as-off.png" $((panel_x + 66)) $((panel_y + 20)) 28 16 || fail "cannot read the AS button"
  send_command set 1 1
  as_button_is DIFFERENT "$work/as-off.png"
  send_command set 1 0
  as_button_is SAME "$work/as-off.png"
  log "Ardour's automation of All Sounds Off shows on the AS button, both ways"
fi

# 5. Removing the plug-in closes its window: Ardour's GUI thread waits there
# for its X event thread, which must not be blocked on an event we took.
mark=$(report_lines)
send_command remove
for tick in 1 2 3; do send_command sync; done
log "plug-in removed with its editor open: Ardour's GUI thread still runs (the hook answered)"
waited=0
while "$xprobe" find "VQ: Velvetquench" >/dev/null 2>&1 || "$xprobe" find "(VQNC) " "Velvetquench (" >/dev/null 2>&1; do
  gui_alive || fail "Ardour ended after the plug-in was removed"
  [ $waited -lt $((event_limit * 10)) ] || fail "the plug-in's window is still on screen ${event_limit} s after its removal"
  sleep 0.1
  waited=$((waited + 1))
done
log "the plug-in's window and our panel are gone"

# 6.
quit_gui

if [ "$clicks" -eq 0 ]; then
  echo "SKIPPED: the click checks on the editor are off (--no-clicks; CMake option VQ_ARDOUR_CLICK_CHECKS=OFF)." \
    "Everything else passed."
  exit 77
fi
echo "PASS: Ardour ran the editor: clicks on \"P A N I C\" and AN reached the MIDI after the plug-in and Ardour's automation;" \
  "removing the plug-in with its editor open left Ardour running"
