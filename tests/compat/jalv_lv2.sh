#!/usr/bin/env bash
# The LV2 plug-in in jalv, a plain LV2 host on JACK: a private JACK server on
# its dummy driver, jalv's console front end (no UI) and jack_midi_dump on the
# plug-in's MIDI output. jalv takes control changes on its standard input, as
# a user types them:
#   1. "send = 1" gives one burst with the fresh record's options (All Notes
#      Off and pitch-bend centre for the 16 channels, in that order);
#   2. with All Sounds Off on, "send = 0" then "send = 1" gives the whole
#      48-event burst; "send = 0" alone gives nothing.
#   jalv_lv2.sh LV2_PATH
# Needs the jalv and jackd2 packages (scripts/setup-machine.sh installs them).
set -euo pipefail

lv2_path=$(realpath "${1:?LV2 path holding velvetquench.lv2}")
uri=https://velvetquench.io/plugins/velvetquench
for tool in jackd jalv jack_midi_dump jack_connect jack_wait; do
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
# disturbs us). Its name is fixed: JACK's registry in /dev/shm has a few
# server slots, and a server that was killed keeps its slot until a server of
# the same name starts again.
export JACK_DEFAULT_SERVER=vq-jalv
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
timeout 20 jack_wait -w >/dev/null 2>&1 || fail "the JACK server did not start"

jack_midi_dump vqdump >"$work/midi.txt" 2>"$work/dump.log" &
pids+=($!)

# jalv reads its commands from this pipe; the descriptor stays open so that it
# does not see the end of its input before we are done.
mkfifo "$work/commands"
LV2_PATH=$lv2_path jalv -n vqjalv "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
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
jack_connect vqjalv:midi_out vqdump:input || fail "cannot connect the plug-in's MIDI output"

# events_seen: the MIDI lines jack_midi_dump has printed so far.
events_seen() { grep -c ': [0-9a-f][0-9a-f] ' "$work/midi.txt" || true; }
# wait_for_events N: at least N events arrived (up to 10 s), then a few more
# blocks pass so that extra events would show.
wait_for_events() {
  local waited=0
  until [ "$(events_seen)" -ge "$1" ]; do
    [ $waited -lt 100 ] || fail "$(events_seen) MIDI events after the plug-in, expected $1"
    sleep 0.1
    waited=$((waited + 1))
  done
  sleep 0.3
}
# The bytes of every event so far, one event a line.
event_bytes() { sed -n 's/^ *[0-9]*: \(\([0-9a-f][0-9a-f] \?\)*\).*/\1/p' "$work/midi.txt" | sed 's/ *$//'; }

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

echo "send = 1" >&7
wait_for_events 32
expected=$(burst notes bend)
[ "$(event_bytes)" = "$expected" ] || fail "the first burst is not the fresh options' burst: $(event_bytes | tr '\n' ' ')"
echo "send = 1 gave All Notes Off and pitch-bend centre on the 16 channels"

echo "all_sounds_off = 1" >&7
echo "send = 0" >&7
sleep 0.3
[ "$(events_seen)" -eq 32 ] || fail "switching the send control off sent MIDI"
echo "send = 1" >&7
wait_for_events 80
expected=$(printf '%s\n%s' "$(burst notes bend)" "$(burst notes sounds bend)")
[ "$(event_bytes)" = "$expected" ] || fail "the second burst is not the whole burst: $(event_bytes | sed 1,32d | tr '\n' ' ')"
[ "$(events_seen)" -eq 80 ] || fail "$(events_seen) events in all, expected 80"
echo "with All Sounds Off on, send = 0, send = 1 gave the whole 48-event burst"

echo "PASS: jalv loads the LV2 plug-in and its send control fires one burst per change"
