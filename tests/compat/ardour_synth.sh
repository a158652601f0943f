#!/usr/bin/env bash
# The VST 2 library in front of a real synth in a headless Ardour session
# (ardour7-lua, Dummy backend, no display): sustain down and a chord, then
# the send parameter set as automation would. With the default options the
# pedal stays down, so a note played afterwards does not stop; with Pedals
# Off, Note-Offs and Controllers on as well the synth falls below -80 dBFS
# and the next note stops when released.
#   ardour_synth.sh LIBRARY
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst-scanner
lua=/usr/bin/ardour7-lua
synth=http://zynaddsubfx.sourceforge.net

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

plugin=$(realpath "${1:?library path}")
for tool in "$scanner" "$lua"; do
  [ -x "$tool" ] || fail "$tool is missing: install the ardour package (bash scripts/setup-machine.sh)"
done
[ -d /usr/lib/lv2/ZynAddSubFX.lv2 ] || fail "ZynAddSubFX is missing: install zynaddsubfx-lv2 (bash scripts/setup-machine.sh)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A display number nobody serves: the session is headless for sure.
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

# The figure after KEY in the session's log.
figure() { sed -n "s/^$1 //p" "$2"; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

run_session() { # NAME PARAMETERS...
  local name=$1 dir=$work/$1
  shift
  mkdir -p "$dir/home" "$dir/data" "$dir/vst" "$dir/config/ardour7/scripts"
  cp "$here/ardour/midi_player.lua" "$here/ardour/level_tap.lua" "$dir/config/ardour7/scripts/"
  # Ardour lists a VST 2 plug-in from its scanner's cache only; it trusts an
  # entry strictly newer (in whole seconds) than the library, hence the older copy.
  cp "$plugin" "$dir/vst/velvetquench.so"
  touch -d "@$(($(date +%s) - 2))" "$dir/vst/velvetquench.so"
  local -a env_vars=(HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache"
    XDG_DATA_HOME="$dir/data" LXVST_PATH="$dir/vst" VST_PATH="$dir/vst" LV2_PATH=/usr/lib/lv2 LC_ALL=C.UTF-8
    DISPLAY="$(unused_display)")
  env "${env_vars[@]}" LD_LIBRARY_PATH=$ardour_lib timeout 60 "$scanner" -v "$dir/vst/velvetquench.so" \
    >"$dir/scan.log" 2>&1 || true
  env "${env_vars[@]}" timeout 90 "$lua" "$here/ardour/synth_panic.lua" "$dir/session" vq Velvetquench "$synth" "$@" \
    >"$dir/session.log" 2>&1 || fail "$name: the session failed: $(grep -v 'new MIDI buffer' "$dir/session.log" | tail -n 20)"
  grep -qx done "$dir/session.log" || fail "$name: the session did not close: $(tail -n 20 "$dir/session.log")"
  before=$(figure before "$dir/session.log") after=$(figure after "$dir/session.log")
  note=$(figure note "$dir/session.log") tail=$(figure tail "$dir/session.log")
  echo "$name: chord $before dBFS, 2 s after the panic $after dBFS, next note $note dBFS, 1 s after its release $tail dBFS"
  below -40 "$before" || fail "$name: the chord did not sound"
  below -40 "$note" || fail "$name: the note after the panic did not sound"
}

run_session defaults
below "$after" -80 || fail "defaults: the synth did not fall silent"
below "$tail" -80 && fail "defaults: the next note stopped: the pedal should still be down"
run_session thorough 4=1 5=1 6=1
below "$after" -80 || fail "thorough: the synth did not fall below -80 dBFS"
below "$tail" -80 || fail "thorough: the note after the panic did not stop"
echo "all passed"
