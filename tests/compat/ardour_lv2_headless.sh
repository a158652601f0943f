#!/usr/bin/env bash
# The LV2 plug-in in real Ardour without a GUI: ardour7-lua makes a session
# with the plug-in on a MIDI track and a MIDI tap after it, switches options
# and the send control and reads the burst from the tap; then reloads the
# saved session and checks that the options came back.
#   ardour_lv2_headless.sh LV2_PATH_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
path=$1
uri=https://velvetquench.io/plugins/velvetquench
lua=/usr/bin/ardour7-lua
fail() { echo "ardour_lv2_headless: $*" >&2; exit 1; }
[ -x "$lua" ] || fail "$lua is missing: install the ardour package (bash scripts/setup-machine.sh)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Everything Ardour reads or writes stays in the work directory; it finds
# LV2 plug-ins in LV2_PATH, and the specifications in the system's folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
export LV2_PATH="$path:/usr/lib/lv2" LC_ALL=C.UTF-8
unset DISPLAY
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME/ardour7/scripts"
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cp "$here/ardour/midi_tap.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"

run_step() {
  timeout 60 "$lua" "$here/ardour/lv2_headless.lua" "$work/session" vq "$uri" "$1" >"$work/$1.log" 2>&1 ||
    fail "ardour7-lua $1 failed: $(grep -v 'new MIDI buffer' "$work/$1.log" | tail -n 20)"
  grep -E '^(plugin|midi|param|burst)' "$work/$1.log" || true
}

# The burst with All Sounds Off and Controllers on and Pitchbend Reset off:
# 123 then 120 on every channel, then the mod wheel and channel pressure
# (two bytes) to 0, nothing else.
expected_burst=$(for c in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do echo "midi b$c 7b 00"; done
                 for c in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do echo "midi b$c 78 00"; done
                 for c in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do echo "midi b$c 01 00"; done
                 for c in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do echo "midi d$c 00"; done)

check_burst() {
  local log=$1 got
  got=$(sed -n '/^burst$/,$p' "$log" | grep '^midi' || true)
  [ "$got" = "$expected_burst" ] || { printf 'after the send control:\n%s\n' "$got" >&2; fail "$2: not the burst"; }
}

made=$(run_step make)
grep -q "^plugin Velvetquench $uri" <<<"$made" || fail "the track does not hold the LV2 plug-in: $made"
check_burst "$work/make.log" "new session"
echo "new session: the burst after the plug-in"

reloaded=$(run_step reload)
params=$(grep '^param' <<<"$reloaded")
[ "$params" = $'param 0 1\nparam 1 1\nparam 2 0\nparam 3 0\nparam 4 0\nparam 5 0\nparam 6 1\nparam 7 0' ] || fail "the reloaded session lost the options: $params"
grep -q 'velvetquench#record' "$work/session/vq.ardour" "$work"/session/plugins/*/*/* 2>/dev/null ||
  grep -rq 'velvetquench#record' "$work/session" || fail "the session holds no plug-in state"
check_burst "$work/reload.log" "reloaded session"
echo "reloaded session: options kept, the same burst"
