#!/usr/bin/env bash
# The library in a headless Ardour on JACK: a private JACK server on its dummy
# driver, an ardour7-lua session on Ardour's JACK backend and jack_midi_dump
# on a MIDI output port of the track. The track runs a controller every 5 ms
# into the plug-in, so that every block carries events late in it, and the
# send parameter is switched on five times: JACK takes a port's events only in
# time order, so every burst event must reach the dump (5 x 32, All Notes Off
# and pitch-bend centre on the 16 channels), and Ardour must report no event
# it failed to write.
#   ardour_jack.sh LIBRARY
# Needs the ardour and jackd2 packages (scripts/setup-machine.sh installs them).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst-scanner
lua=/usr/bin/ardour7-lua
bursts=5

plugin=$(realpath "${1:?library path}")
for tool in "$scanner" "$lua" jackd jack_wait jack_lsp jack_midi_dump; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: $tool is missing: install ardour and jackd2 (bash scripts/setup-machine.sh)" >&2
    exit 1
  }
done

work=$(mktemp -d)
pids=()
# The clients first and the server last, each waited for: a server stopped
# under its clients leaves its entry in JACK's registry in /dev/shm.
cleanup() {
  local i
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
    { grep -v "new MIDI buffer" "$log" || true; } | tail -n 20 >&2
  done
  exit 1
}

# The library as Ardour finds it: scanned into its cache (see ardour_headless.sh).
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
export LXVST_PATH=$work/vst VST_PATH=$work/vst LC_ALL=C.UTF-8
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME/ardour7/scripts" "$work/vst"
cp "$here/ardour/late_cc.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
cp "$plugin" "$work/vst/velvetquench.so"
touch -d "@$(($(date +%s) - 2))" "$work/vst/velvetquench.so"
# No X display: the library loads without one. With DISPLAY unset it tries
# :0.0, which on a test machine is often some test's private Xvfb that may end
# at any moment and take the session with it; so DISPLAY names a server that
# does not exist (see ardour_headless.sh).
unused_display() {
  local n
  for n in $(seq 5700 5799); do
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null && continue
    echo ":$n"
    return
  done
  echo ":5799"
}
export DISPLAY=$(unused_display)
LD_LIBRARY_PATH=$ardour_lib timeout 60 "$scanner" -v "$work/vst/velvetquench.so" >"$work/scan.log" 2>&1 || true
ls "$XDG_CACHE_HOME"/ardour7/vst/*.v2i >/dev/null 2>&1 || fail "Ardour's scanner did not take the library"

# A server of our own, with a fixed name (see jalv_lv2.sh), and 1024-frame
# blocks: the latest controller sits at frame 960. Runs of this check from
# other build folders take turns for the name.
exec 8>"${TMPDIR:-/tmp}/vq-ardour-jack.lock"
flock -w 150 8 || fail "another run of this check holds the JACK server's name"
export JACK_DEFAULT_SERVER=vq-ardour
export JACK_NO_AUDIO_RESERVATION=1
# A client timeout of 10 s rather than half a second: on a loaded machine a
# client slow to answer the server is otherwise thrown out mid-session (at
# 2 s still, on two busy cores). The server waits up to that long in a cycle
# a client is late for, so the check takes about two minutes.
jackd --no-realtime -t 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
pids+=($!)
timeout 20 jack_wait -w >/dev/null 2>&1 || fail "the JACK server did not start"

# Line-buffered, so that what it printed is in the file when it is read.
stdbuf -oL jack_midi_dump vqdump >"$work/midi.txt" 2>"$work/dump.log" &
pids+=($!)
waited=0
until jack_lsp 2>/dev/null | grep -qx vqdump:input; do
  [ $waited -lt 200 ] || fail "no JACK port vqdump:input"
  sleep 0.1
  waited=$((waited + 1))
done

timeout 90 "$lua" "$here/ardour/jack_burst.lua" "$work/session" vq Velvetquench vqdump:input $bursts "$work/release" \
  >"$work/session.log" 2>&1 &
session=$!
pids+=($session)
waited=0
until grep -qx 'bursts sent' "$work/session.log"; do
  kill -0 $session 2>/dev/null || fail "the session failed"
  [ $waited -lt 600 ] || fail "the session sent no bursts"
  sleep 0.1
  waited=$((waited + 1))
done
# What reached the port before the session's close sends Ardour's own resets.
sleep 0.3
cp "$work/midi.txt" "$work/bursts.txt"
sed '/^bursts sent$/q' "$work/session.log" >"$work/before-close.txt"
touch "$work/release"
wait $session || fail "the session failed"
grep -qx done "$work/session.log" || fail "the session did not close"

# jack_midi_dump prints "TIME: XX YY ZZ" per event.
count() { grep -ciE ": $1( |\$)" "$work/bursts.txt" || true; }
notes_off=$(count 'b[0-9a-f] 7b 00')
bend=$(count 'e[0-9a-f] 00 40')
passed=$(count 'b0 01 [0-9a-f]{2}')
echo "controllers through the plug-in to the track's port: $passed"
echo "burst events at the track's port: $((notes_off + bend)) of $((bursts * 32))" \
  "(All Notes Off $notes_off, pitch-bend centre $bend)"
failed=$(grep -c 'write failed' "$work/before-close.txt" || true)
[ "$notes_off" -eq $((bursts * 16)) ] && [ "$bend" -eq $((bursts * 16)) ] ||
  fail "JACK did not get every burst event (Ardour: $failed writes failed)"
[ "$failed" -eq 0 ] || fail "Ardour failed to write $failed events to JACK"
[ "$passed" -gt 0 ] || fail "no controller came through the track"
echo "PASS: every burst event reached the track's JACK port"
