#!/usr/bin/env bash
# The VST 3 bundle in a headless Ardour 7: its VST 3 scanner lists it (what
# Ardour learned is checked in the cache entry), then an ardour7-lua session on
# the Dummy backend, with no X display, carries host MIDI through it (a MIDI
# source before it, a tap after it) and the burst of the default options when
# the send parameter is set. With DISPLAY unset the library tries :0.0, which on
# a test machine may be some test's private Xvfb that ends at any moment (Xlib
# ends a process whose connection is lost): the session (several seconds) runs
# with DISPLAY naming a server that does not exist, headless for sure.
#   ardour_vst3.sh BUNDLE
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst3-scanner
lua=/usr/bin/ardour7-lua

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

bundle=$(realpath "${1:?bundle path}")
[ -d "$bundle" ] || fail "$bundle does not exist"
for tool in "$scanner" "$lua"; do
  [ -x "$tool" ] || fail "$tool is missing: install the ardour package (bash scripts/setup-machine.sh)"
done
command -v xmllint >/dev/null || fail "xmllint is missing: install libxml2-utils (bash scripts/setup-machine.sh)"

# A display number nobody serves: no socket file, no abstract socket.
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.vst3" "$work/data" "$work/config/ardour7/scripts" "$work/cache"
cp "$here/ardour/midi_tap.lua" "$here/ardour/midi_source.lua" "$work/config/ardour7/scripts/"
# Ardour trusts a cache entry strictly newer (in whole seconds) than the library, hence the older copy.
cp -r "$bundle" "$work/home/.vst3/"
copy=$work/home/.vst3/$(basename "$bundle")
find "$copy" -exec touch -d "@$(($(date +%s) - 2))" {} +
env_vars=(HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
  VST3_PATH="$work/home/.vst3" LC_ALL=C.UTF-8)

# ---- the scanner, without a display ----
env -u DISPLAY "${env_vars[@]}" LD_LIBRARY_PATH=$ardour_lib timeout 60 "$scanner" -v "$copy" >"$work/scan.log" 2>&1 || true
entry=$(ls "$work"/cache/ardour7/vst/*.v3i 2>/dev/null | head -n 1)
[ -n "$entry" ] || fail "Ardour's VST 3 scanner wrote no entry: $(cat "$work/scan.log")"
problems=0
expect() {
  local what=$1 xpath=$2 want=$3 got
  got=$(xmllint --xpath "$xpath" "$entry" 2>/dev/null) || got="(missing)"
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: Ardour has '$got', expected '$want'" >&2
    problems=$((problems + 1))
  fi
}
info=/VST3Cache/VST3Info
expect "plug-ins in the bundle" "count($info)" 1
expect "module" "string(/VST3Cache/@module)" "$copy/Contents/x86_64-linux/velvetquench.so"
expect "name" "string($info/@name)" Velvetquench
expect "vendor" "string($info/@vendor)" velvetquench.io
expect "version" "string($info/@version)" 1.0.1
expect "audio inputs" "string($info/@n_inputs)" 2
expect "audio outputs" "string($info/@n_outputs)" 2
expect "MIDI inputs" "string($info/@n_midi_inputs)" 1
expect "MIDI outputs" "string($info/@n_midi_outputs)" 1
[ "$problems" -eq 0 ] || { cat "$entry" >&2; exit 1; }
echo "scanned: $(xmllint --xpath "string($info/@name)" "$entry") by $(xmllint --xpath "string($info/@vendor)" "$entry")"

# ---- the session ----
env DISPLAY="$(unused_display)" "${env_vars[@]}" timeout 90 "$lua" "$here/ardour/vst3_headless.lua" "$work/session" vq Velvetquench \
  >"$work/session.log" 2>&1 || fail "the session failed: $(grep -v 'new MIDI buffer' "$work/session.log" | tail -n 20)"
grep -qx done "$work/session.log" || fail "the session did not close: $(tail -n 20 "$work/session.log")"
host=$(sed -n '/^host$/,/^burst$/p' "$work/session.log" | grep '^midi' || true)
burst=$(sed -n '/^burst$/,/^done$/p' "$work/session.log" | grep '^midi' || true)

# Ardour 7.3 loses channel pressure on the way out of a VST 3 plug-in (it keeps
# 3 bytes of a 2-byte message; mended in 8.7): whether it came is reported, not
# required. Everything else comes through in order.
expected_host=$(printf '%s\n' "midi 90 3c 64" "midi a0 3c 10" "midi b0 01 40" "midi b0 40 7f" "midi b0 40 00" \
  "midi e0 00 50" "midi 80 3c 00" "midi bf 7b 00")
if [ "$(grep -v '^midi d0' <<<"$host")" != "$expected_host" ]; then
  diff <(echo "$expected_host") <(echo "$host") >&2 || true
  fail "Ardour carried other host MIDI through the plug-in (expected above, got below)"
fi
if grep -q '^midi d0 33' <<<"$host"; then
  echo "channel pressure came through"
else
  echo "channel pressure was lost on the way out (Ardour 7.3 does)"
fi
expected_burst=$(for c in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do echo "midi b$c 7b 00"; done
  for c in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do echo "midi e$c 00 40"; done)
if [ "$burst" != "$expected_burst" ]; then
  diff <(echo "$expected_burst") <(echo "$burst") >&2 || true
  fail "Ardour carried another burst (expected above, got below)"
fi
echo "host MIDI and the burst came through the session"
