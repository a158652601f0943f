#!/usr/bin/env bash
# The LV2 plug-in in jalv, a plain LV2 host on JACK: a private JACK server on
# its dummy driver, jalv's console front end (no UI) and jack_midi_dump on the
# plug-in's MIDI output. jalv takes control changes on its standard input, as
# a user types them:
#   1. "send = 1" gives one burst with the fresh record's options (All Notes
#      Off and pitch-bend centre for the 16 channels, in that order);
#   2. with All Sounds Off on, "send = 0" then "send = 1" gives the whole
#      48-event burst; "send = 0" alone gives nothing.
# jalv writes a typed value into the control port when it reads the line, and
# the plug-in sees it at its next run: two lines typed a moment apart may reach
# the same run on a loaded machine, so that the plug-in never sees the first.
# Before each change that must be seen, the script waits for jalv's echo of the
# line and then for a run of the plug-in begun after it: a note from a JACK
# sequencer, connected to the plug-in's MIDI input only then, passes through.
# Nothing runs in real time here, and JACK drops the MIDI of a cycle in which a
# client was late: a burst that never came while JACK reported a late client
# is fired again (up to three times in all).
#   jalv_lv2.sh LV2_PATH
# Needs the jalv and jackd2 packages (scripts/setup-machine.sh installs them).
set -euo pipefail

lv2_path=$(realpath "${1:?LV2 path holding velvetquench.lv2}")
uri=https://velvetquench.io/plugins/velvetquench
for tool in jackd jalv jack_midi_dump jack_midiseq jack_connect jack_disconnect jack_wait stdbuf; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: $tool is missing: install jalv and jackd2 (bash scripts/setup-machine.sh)" >&2
    exit 1
  }
done

work=$(mktemp -d)
pids=()
# The clients go first and the server last, each waited for: a server stopped
# under its clients leaves its entry in JACK's registry in /dev/shm, and a
# few such entries make every later server refuse to start.
cleanup() {
  local i
  exec 7>&- 2>/dev/null || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do
    echo "--- $(basename "$log")" >&2
    tail -n 20 "$log" >&2
  done
  exit 1
}

# A server of our own, so that no other JACK user is disturbed (and none
# disturbs us): another build's run of this check at the same time (a second
# tree on the machine) has a server of its own, whose clients would otherwise
# take our names and our connections. Its name stays the same for every run on
# one build: JACK's registry in /dev/shm has a few server slots, and a server
# that was killed keeps its slot until a server of the same name starts again.
export JACK_DEFAULT_SERVER=vq-jalv-$(printf %s "$lv2_path" | sha1sum | cut -c1-8)
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
# jack_wait -c exits 0 either way and says "running" or "not running".
[ "$(timeout 5 jack_wait -c 2>/dev/null)" != running ] ||
  fail "a JACK server named $JACK_DEFAULT_SERVER runs already (another run of this check on this build?)"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
timeout 20 jack_wait -w >/dev/null 2>&1 || fail "the JACK server did not start"
kill -0 "${pids[0]}" 2>/dev/null || fail "jackd ended: $(cat "$work/jackd.log")"

jack_midi_dump vqdump >"$work/midi.txt" 2>"$work/dump.log" &
pids+=($!)
# A note every 4800 frames (0.1 s), the plug-in's proof of a run.
jack_midiseq vqclock 4800 0 60 100 >"$work/clock.log" 2>&1 &
pids+=($!)

# jalv reads its commands from this pipe; the descriptor stays open so that it
# does not see the end of its input before we are done.
mkfifo "$work/commands"
# Line-buffered, so that its echo of each line shows as soon as it is done.
LV2_PATH=$lv2_path stdbuf -oL jalv -x -n vqjalv "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
pids+=($!)
exec 7>"$work/commands"

# wait_for_port NAME: JACK lists the port (up to 20 s).
wait_for_port() {
  local waited=0
  until jack_lsp 2>/dev/null | grep -qx "$1"; do
    [ $waited -lt 200 ] || fail "no JACK port $1"
    sleep 0.1
    waited=$((waited + 1))
  done
}
wait_for_port vqjalv:midi_out
wait_for_port vqdump:input
wait_for_port vqclock:out
jack_connect vqjalv:midi_out vqdump:input || fail "cannot connect the plug-in's MIDI output"

# The plug-in's output without the clock's notes, which it passes through.
# events_seen: the MIDI lines jack_midi_dump has printed so far.
events_seen() { grep ': [0-9a-f][0-9a-f] ' "$work/midi.txt" | grep -vc ': [89][0-9a-f] ' || true; }
notes_seen() { grep -c ': 9[0-9a-f] ' "$work/midi.txt" || true; }
# enter LINE: types LINE on jalv's console and waits (up to 20 s) for jalv's echo
# of it ("send = 1" -> "send = 1.000000"): jalv has written the value.
typed=0
enter() {
  local waited=0
  echo "$1" >&7
  typed=$((typed + 1))
  until [ "$(grep -c ' = [-0-9.]*$' "$work/jalv.log" || true)" -ge $((typed + 4)) ]; do
    [ $waited -lt 200 ] || fail "jalv did not take '$1'"
    sleep 0.1
    waited=$((waited + 1))
  done
}
# plugin_ran: a run of the plug-in began after this call (up to 20 s): the
# sequencer is connected now, and one of its notes comes out of the plug-in.
plugin_ran() {
  local before waited=0
  before=$(notes_seen)
  jack_connect vqclock:out vqjalv:midi_in || fail "cannot connect the sequencer to the plug-in"
  until [ "$(notes_seen)" -gt "$before" ]; do
    [ $waited -lt 200 ] || fail "no note through the plug-in within 20 s"
    sleep 0.1
    waited=$((waited + 1))
  done
  jack_disconnect vqclock:out vqjalv:midi_in || fail "cannot disconnect the sequencer"
}
# events_arrive N: at least N events arrived (up to 10 s; false after), then a
# few more blocks pass so that extra events would show.
events_arrive() {
  local waited=0
  until [ "$(events_seen)" -ge "$1" ]; do
    [ $waited -lt 100 ] || return 1
    sleep 0.1
    waited=$((waited + 1))
  done
  sleep 0.3
}
# A client that is late in a cycle (a loaded machine: nothing runs in real
# time here) makes JACK report it and drop what passed through it then.
late_cycles() { grep -c 'was not finished' "$work/jackd.log" || true; }
# fire N: "send = 1" with the control off (as the plug-in has seen it), then N
# events in all. When none of the burst came and JACK reported a late client
# meanwhile, the burst went with the cycle: off and on again, up to 3 times.
fire() {
  local attempt before late
  for attempt in 1 2 3; do
    before=$(events_seen)
    late=$(late_cycles)
    enter "send = 1"
    events_arrive "$1" && return 0
    [ "$(events_seen)" -eq "$before" ] && [ "$(late_cycles)" -gt "$late" ] && [ $attempt -lt 3 ] ||
      fail "$(events_seen) MIDI events after the plug-in, expected $1"
    echo "JACK dropped a late client's cycle (a loaded machine): the burst again"
    enter "send = 0"
    plugin_ran
  done
}
# The bytes of every event so far, one event a line.
event_bytes() {
  grep -v ': [89][0-9a-f] ' "$work/midi.txt" | sed -n 's/^ *[0-9]*: \(\([0-9a-f][0-9a-f] \?\)*\).*/\1/p' | sed 's/ *$//'
}

burst() {
  local kind ch
  for kind in "$@"; do
    for ch in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do
      case $kind in
        notes) echo "b$ch 7b 00" ;;
        sounds) echo "b$ch 78 00" ;;
        bend) echo "e$ch 00 40" ;;
      esac
    done
  done
}

plugin_ran  # its output reaches the dump
fire 32
expected=$(burst notes bend)
[ "$(event_bytes)" = "$expected" ] || fail "the first burst is not the fresh options' burst: $(event_bytes | tr '\n' ' ')"
echo "send = 1 gave All Notes Off and pitch-bend centre on the 16 channels"

enter "all_sounds_off = 1"
enter "send = 0"
plugin_ran
sleep 0.3
[ "$(events_seen)" -eq 32 ] || fail "switching the send control off sent MIDI"
fire 80
expected=$(printf '%s\n%s' "$(burst notes bend)" "$(burst notes sounds bend)")
[ "$(event_bytes)" = "$expected" ] || fail "the second burst is not the whole burst: $(event_bytes | sed 1,32d | tr '\n' ' ')"
[ "$(events_seen)" -eq 80 ] || fail "$(events_seen) events in all, expected 80"
echo "with All Sounds Off on, send = 0, send = 1 gave the whole 48-event burst"

echo "PASS: jalv loads the LV2 plug-in and its send control fires one burst per change"
