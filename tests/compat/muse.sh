#!/usr/bin/env bash
# The library in MusE 4.1, headless: MusE's plug-in scanner without any X
# display, then MusE itself on a private Xvfb (no window manager) with JACK's
# dummy driver (MusE's own dummy driver needs an ALSA timer that machines
# without sound hardware lack), a private HOME and configuration (so that no
# first-start dialog waits for an answer), and a song written here that puts
# the plug-in on a synth track with its editor shown at load.
#
# Checks, in order:
#   1. The scanner lists Velvetquench with 2 inputs, 2 outputs and the four
#      parameter names.
#   2. MusE opens the editor at load and our panel is inside MusE's window.
#   3. A real click (XTest) on "P A N I C" gives the burst of the default
#      options: MusE's -m option prints every MIDI event a synth plug-in
#      sends as "MidiInput from synth: ... chan:C type:0xb0 a=123 b=0" (All
#      Notes Off) and "... type:0xe0 a=0 b=0" (pitch bend, as MusE's signed
#      value: 0 is the centre).
#   4. Closing MusE's editor window (the close request a window manager
#      sends) closes the editor; our panel survives, parked.
#   5. Quitting MusE from its File menu ends it with status 0.
#
# What MusE does with the editor (seen here, and what the checks rely on):
#   - Frame: a top-level window of its own, named "TRACK:PLUGIN — MusE" and
#     sized to effEditGetRect (156 x 172); its window id is passed to
#     effEditOpen.
#   - Display: none (the value is 0). Our panel is made on the library's own
#     connection, so its window ids belong to another client than MusE's.
#   - Events: MusE never calls _XEventProc; it calls effEditIdle from its GUI
#     timer, where the library reads its own connection. Without that the
#     click would do nothing. This is the editor host's NoDisplay style.
#   - Close: the window's close request makes MusE call effEditClose while
#     its frame still exists, then it hides the frame; the panel is parked
#     and not destroyed with the frame.
#
#   muse.sh LIBRARY XPROBE
set -euo pipefail

plugin=$(realpath "${1:?library path}")
xprobe=$(realpath "${2:?xprobe path}")
font_path=/usr/share/fonts/X11/misc
# Generous limits for a loaded 2-core machine; they only stop a hang.
start_limit=90
event_limit=20
quit_limit=30

work=$(mktemp -d)
jack_pid=
muse_pid=
failed=0

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

cleanup() {
  if [ -n "$muse_pid" ]; then stop_process_group "$muse_pid"; fi
  if [ -n "$jack_pid" ]; then stop_process_group "$jack_pid"; fi
  stop_xvfb
  if [ "$failed" -eq 0 ]; then rm -rf "$work"; else echo "Work files kept in $work" >&2; fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  failed=1
  if [ -f "$work/muse.log" ]; then
    echo "--- last lines of MusE's output ---" >&2
    grep -v '^$' "$work/muse.log" | tail -n 30 >&2
  fi
  [ -n "${DISPLAY:-}" ] && "$xprobe" shot "$work/screen.png" 2>/dev/null && echo "Screenshot: $work/screen.png" >&2
  exit 1
}

for tool in muse muse_plugin_scan jackd jack_wait Xvfb xmllint; do
  command -v "$tool" >/dev/null || fail "$tool is missing: install muse, jackd2 and the rest (bash scripts/setup-machine.sh)"
done
[ -f "$plugin" ] || fail "$plugin does not exist"
[ -x "$xprobe" ] || fail "$xprobe does not exist"

# Everything MusE and JACK read or write stays in the work directory.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
export XDG_RUNTIME_DIR=$work/run LXVST_PATH=$work/vst VST_PATH=$work/vst LC_ALL=C.UTF-8
# JACK keeps at most 8 servers in a machine-wide registry (/dev/shm) and frees
# a killed server's slot only for a server of the same name: the name is the
# same for every run on one build, so that runs never use up the slots.
export JACK_DEFAULT_SERVER=vq-muse-$(printf %s "$plugin" | sha1sum | cut -c1-8)
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
unset LADSPA_PATH DSSI_PATH LV2_PATH
mkdir -p "$HOME" "$XDG_CONFIG_HOME/MusE/MusE" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$LXVST_PATH" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$plugin" "$LXVST_PATH/velvetquench.so"

# 1. The scanner, as MusE runs it: the output file exists beforehand.
log "MusE's scanner"
: >"$work/scan.xml"
env -u DISPLAY timeout 30 muse_plugin_scan -t 16 -f "$LXVST_PATH/velvetquench.so" -o "$work/scan.xml" -p \
  >"$work/scan.log" 2>&1 || fail "the scanner failed: $(cat "$work/scan.log")"
scan_expect() {
  local what=$1 xpath=$2 want=$3 got
  got=$(xmllint --xpath "$xpath" "$work/scan.xml" 2>/dev/null) || got="(missing)"
  [ "$got" = "$want" ] || fail "scanner: $what is '$got', expected '$want' ($(cat "$work/scan.xml"))"
}
entry=/muse/plugin
scan_expect "plug-ins" "count($entry)" 1
scan_expect "label" "string($entry/@label)" Velvetquench
scan_expect "type (Linux VST)" "string($entry/type)" 16
scan_expect "inputs" "string($entry/inports)" 2
scan_expect "outputs" "string($entry/outports)" 2
scan_expect "parameters" "string($entry/ctlInports)" 8
index=4
for name in "OP: All Notes Off" "OP: All Sounds Off" "OP: Pitchbend Reset" "AC: Send Data"; do
  scan_expect "parameter port $index" "string($entry/port[@idx='$index']/@name)" "$name"
  index=$((index + 1))
done

# 2. MusE with the song.
start_xvfb "$font_path"

# A full registry frees a slot when another test's server stops: a few tries.
for attempt in 1 2 3 4; do
  setsid jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 </dev/null &
  jack_pid=$!
  # jack_wait -c exits 0 either way and says "running" or "not running".
  jack_running() { [ "$(timeout 5 jack_wait -c 2>/dev/null)" = running ]; }
  waited=0
  while kill -0 "$jack_pid" 2>/dev/null && [ $waited -lt 150 ] && ! jack_running; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$jack_pid" 2>/dev/null && jack_running; then break; fi
  stop_process_group "$jack_pid"
  jack_pid=
  if ! grep -q "Too many servers already active" "$work/jack.log" || [ "$attempt" = 4 ]; then
    grep -q "Too many servers already active" "$work/jack.log" &&
      echo "note: the JACK registry in /dev/shm is full of servers that were killed (ls /dev/shm/jack_sem.*)" >&2
    fail "jackd did not start: $(cat "$work/jack.log")"
  fi
  log "JACK's registry is full; trying again"
  sleep 5
done

# No tips, no splash, no instrument initialisation question; the main window
# away from the corner where MusE puts the editor (there is no window manager).
cat >"$XDG_CONFIG_HOME/MusE/MusE/MusE-seq.cfg" <<CFGEOF
<?xml version="1.0"?>
<muse version="3.3">
  <configuration>
    <pluginLadspaPathList></pluginLadspaPathList>
    <pluginDssiPathList></pluginDssiPathList>
    <pluginVstPathList></pluginVstPathList>
    <pluginLinuxVstsPathList>$LXVST_PATH</pluginLinuxVstsPathList>
    <pluginLv2PathList></pluginLv2PathList>
    <midiSendInit>0</midiSendInit>
    <warnInitPending>0</warnInitPending>
    <warnIfBadTiming>0</warnIfBadTiming>
    <didYouKnow>0</didYouKnow>
    <showSplashScreen>0</showSplashScreen>
    <geometryMain x="240" y="200" w="1000" h="700"></geometryMain>
  </configuration>
</muse>
CFGEOF

# A synth track for the plug-in, with its editor shown at load, and a MIDI
# track playing into it; the synth's audio goes to the output.
cat >"$work/song.med" <<'SONGEOF'
<?xml version="1.0"?>
<muse version="3.3">
  <song>
    <info></info>
    <showinfo>0</showinfo>
    <cpos>0</cpos>
    <master>1</master>
    <loop>0</loop>
    <record>0</record>
    <len>38400</len>
    <sampleRate>48000</sampleRate>
    <AudioOutput>
      <name>Out 1</name>
      <channels>2</channels>
      </AudioOutput>
    <SynthI>
      <name>VQ</name>
      <channels>2</channels>
      <off>0</off>
      <synthType>VST (synths)</synthType>
      <class>velvetquench</class>
      <label>Velvetquench</label>
      <port>0</port>
      <nativeGuiVisible>1</nativeGuiVisible>
      </SynthI>
    <miditrack>
      <name>Track 1</name>
      <device>0</device>
      <channel>0</channel>
      </miditrack>
    <Route channel="0" channels="2">
      <source name="VQ"/>
      <dest name="Out 1"/>
      </Route>
    <tempolist fix="500000">
      <tempo at="21474837">
        <tick>0</tick>
        <val>500000</val>
        </tempo>
      </tempolist>
    <siglist>
      <sig at="21474836">
        <tick>0</tick>
        <nom>4</nom>
        <denom>4</denom>
        </sig>
      </siglist>
    </song>
  </muse>
SONGEOF

log "MusE starts"
setsid muse -j -J -F -m "$work/song.med" >"$work/muse.log" 2>&1 </dev/null &
muse_pid=$!

# find_window LIMIT PREFIX...: "ID X Y W H NAME" of the first viewable window.
find_window() {
  local limit=$1 waited=0 found
  shift
  while [ $waited -lt $((limit * 10)) ]; do
    kill -0 "$muse_pid" 2>/dev/null || fail "MusE ended early"
    if found=$("$xprobe" find "$@" 2>/dev/null); then
      echo "$found"
      return 0
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  return 1
}

frame=$(find_window "$start_limit" "VQ:Velvetquench") || fail "MusE did not open the plug-in's window"
send=$(find_window "$event_limit" "(VQNC) Button: Send") || fail "our panel is not in MusE's window"
read -r frame_id frame_x frame_y frame_w frame_h _ <<<"$frame"
read -r _ send_x send_y _ <<<"$send"
log "MusE's window $frame_id: ${frame_w}x$frame_h at $frame_x,$frame_y; P A N I C at $send_x,$send_y"
[ "$frame_w" = 156 ] && [ "$frame_h" = 172 ] || fail "MusE's window is ${frame_w}x$frame_h, not the editor's 156x172"
[ $((send_x - frame_x)) = 30 ] && [ $((send_y - frame_y)) = 40 ] ||
  fail "the panic button is at $send_x,$send_y, not at (30, 40) in MusE's window at $frame_x,$frame_y"
# The server hands each client its own range of window ids (the bits above
# the lowest 21): a panel made on MusE's connection would share the frame's.
read -r send_id _ <<<"$send"
[ $((frame_id >> 21)) != $((send_id >> 21)) ] ||
  fail "our panel ($send_id) is on MusE's connection (its frame is $frame_id): MusE handed over a display after all"

# 3. The click.
count_burst() {
  if [ "$1" = notes ]; then
    grep -cE '^MidiInput from synth: .* chan:([1-9]|1[0-6]) type:0xb0 a=123 b=0$' "$work/muse.log" || true
  else
    grep -cE '^MidiInput from synth: .* chan:([1-9]|1[0-6]) type:0xe0 a=0 b=0$' "$work/muse.log" || true
  fi
}
[ "$(count_burst notes)" = 0 ] || fail "MIDI came from the plug-in before the click"
"$xprobe" click $((send_x + 50)) $((send_y + 50)) || fail "cannot click"
waited=0
while [ "$(count_burst pitch)" -lt 16 ] && [ $waited -lt $((event_limit * 10)) ]; do sleep 0.1; waited=$((waited + 1)); done
sleep 0.5 # anything more would come now
notes=$(count_burst notes)
pitch=$(count_burst pitch)
total=$(grep -c '^MidiInput from synth:' "$work/muse.log" || true)
log "after the click: $notes All Notes Off, $pitch pitch-bend centre, $total events in all"
[ "$notes" = 16 ] && [ "$pitch" = 16 ] && [ "$total" = 32 ] ||
  fail "the click gave $notes All Notes Off and $pitch pitch-bend events ($total in all), expected 16, 16 (32)"
for channel in $(seq 1 16); do
  grep -qE "^MidiInput from synth: .* chan:$channel type:0xb0 a=123 b=0\$" "$work/muse.log" ||
    fail "no All Notes Off on channel $channel"
done

# 4. Close the editor as a window manager's close button would.
"$xprobe" close "$frame_id" || fail "cannot ask MusE's window to close"
waited=0
while "$xprobe" find "VQ:Velvetquench" >/dev/null 2>&1 && [ $waited -lt $((event_limit * 10)) ]; do
  sleep 0.1
  waited=$((waited + 1))
done
"$xprobe" find "VQ:Velvetquench" >/dev/null 2>&1 && fail "MusE's window stayed open"
"$xprobe" find "(VQNC) Button: Send" >/dev/null 2>&1 && fail "our panel is still shown"
kill -0 "$muse_pid" 2>/dev/null || fail "MusE ended when the editor closed"
log "editor closed"

# 5. Quit from the File menu (its first entry; Quit is the last item).
main=$(find_window 5 "MusE") || fail "MusE's main window is gone"
read -r _ main_x main_y _ <<<"$main"
"$xprobe" click $((main_x + 20)) $((main_y + 11)) || fail "cannot open the File menu"
sleep 1
"$xprobe" click $((main_x + 47)) $((main_y + 408)) || fail "cannot choose Quit"
waited=0
while kill -0 "$muse_pid" 2>/dev/null && [ $waited -lt $((quit_limit * 10)) ]; do sleep 0.1; waited=$((waited + 1)); done
kill -0 "$muse_pid" 2>/dev/null && fail "MusE did not quit within ${quit_limit}s"
status=0
wait "$muse_pid" || status=$?
muse_pid=
[ "$status" = 0 ] || fail "MusE ended with status $status"
grep -qiE 'segmentation|aborted|X Error' "$work/muse.log" && fail "MusE's output reports a crash or an X error"
log "MusE quit cleanly"
echo "all passed"
