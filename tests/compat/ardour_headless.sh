#!/usr/bin/env bash
# The library in a headless Ardour: its VST 2 scanner and an ardour7-lua
# session on the Dummy backend, with no X display. The session holds the
# plug-in and after it a MIDI tap; setting the send parameter must bring the
# whole burst of the default options through Ardour, and with two of the
# later options set by index (the host sees all eight) their burst.
#
# With DISPLAY unset the library tries :0.0, and on a test machine :0 is often
# some test's private Xvfb that may end at any moment; Xlib ends a process
# whose connection is lost. So the scanner (a fraction of a second) runs with
# DISPLAY unset and with DISPLAY naming a server that does not exist, and the
# session (several seconds) only with the latter, which is headless for sure.
#   ardour_headless.sh LIBRARY
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst-scanner
lua=/usr/bin/ardour7-lua

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

plugin=$(realpath "${1:?library path}")
[ -f "$plugin" ] || fail "$plugin does not exist"
for tool in "$scanner" "$lua"; do
  [ -x "$tool" ] || fail "$tool is missing: install the ardour package (bash scripts/setup-machine.sh)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The burst of the default options: All Notes Off, then Pitchbend Reset, on
# channels 1 to 16.
expected=$(for c in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do echo "midi b$c 7b 00"; done
  for c in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do echo "midi e$c 00 40"; done
  echo "events 32")

# A display number nobody serves: no socket file, no abstract socket.
unused_display() {
  local n
  for n in $(seq 5600 5699); do
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null && continue
    echo ":$n"
    return
  done
  echo ":5699"
}

# The burst with the later options Pedals Off (4) and Controllers (6) on as
# well: the pedals first, the mod wheel last. The channel pressure resets
# after it do not come through: Ardour 7's VST 2 side passes on no two-byte
# message of a VST 2 plug-in (its LV2 side does, see ardour_lv2_headless.sh).
on_every_channel() { # PREFIX DATA
  local c
  for c in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do echo "midi $1$c $2"; done
}
expected_thorough=$(on_every_channel b "40 00"; on_every_channel b "42 00"; on_every_channel b "45 00"
  on_every_channel b "7b 00"; on_every_channel e "00 40"; on_every_channel b "01 00"
  echo "events 96")

run_headless() { # NAME SESSION(yes|no) DISPLAY-ENV...
  local name=$1 session=$2 dir=$work/$1
  local want=$expected
  local -a params=()
  [ "$name" = thorough ] && want=$expected_thorough && params=(4=1 6=1)
  shift 2
  echo "--- $name"
  mkdir -p "$dir/home" "$dir/data" "$dir/vst" "$dir/config/ardour7/scripts"
  cp "$here/ardour/midi_tap.lua" "$dir/config/ardour7/scripts/"
  # Ardour lists a VST 2 plug-in from its scanner's cache only; it trusts an
  # entry strictly newer (in whole seconds) than the library, hence the older copy.
  cp "$plugin" "$dir/vst/velvetquench.so"
  touch -d "@$(($(date +%s) - 2))" "$dir/vst/velvetquench.so"
  local -a env_vars=(HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache"
    XDG_DATA_HOME="$dir/data" LXVST_PATH="$dir/vst" VST_PATH="$dir/vst" LC_ALL=C.UTF-8 "$@")

  env -u DISPLAY "${env_vars[@]}" LD_LIBRARY_PATH=$ardour_lib timeout 60 "$scanner" -v "$dir/vst/velvetquench.so" \
    >"$dir/scan.log" 2>&1 || true
  ls "$dir"/cache/ardour7/vst/*.v2i >/dev/null 2>&1 ||
    fail "$name: Ardour's scanner did not take the library: $(cat "$dir/scan.log")"
  grep -q 'n_inputs="2"' "$dir"/cache/ardour7/vst/*.v2i || fail "$name: the scanner's entry: $(cat "$dir"/cache/ardour7/vst/*.v2i)"

  if [ "$session" != yes ]; then
    echo "$name: scanned"
    return
  fi
  env -u DISPLAY "${env_vars[@]}" timeout 60 "$lua" "$here/ardour/headless_burst.lua" "$dir/session" vq Velvetquench \
    "${params[@]}" >"$dir/session.log" 2>&1 || fail "$name: the session failed: $(grep -v 'new MIDI buffer' "$dir/session.log" | tail -n 20)"
  local got
  got=$(grep -E '^(midi|events) ' "$dir/session.log" || true)
  if [ "$got" != "$want" ]; then
    diff <(echo "$want") <(echo "$got") >&2 || true
    fail "$name: Ardour carried another burst (expected above, got below)"
  fi
  grep -qx done "$dir/session.log" || fail "$name: the session did not close: $(tail -n 20 "$dir/session.log")"
  echo "$name: scanned, and the burst came through the session"
}

run_headless unset no
run_headless no-server yes DISPLAY="$(unused_display)"
run_headless thorough yes DISPLAY="$(unused_display)"
grep -q "no X display at load" "$work/no-server/session.log" ||
  fail "the plug-in did not say that it loaded without a display: $(tail -n 20 "$work/no-server/session.log")"
echo "all passed"
