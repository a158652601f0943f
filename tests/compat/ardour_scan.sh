#!/usr/bin/env bash
# Lets Ardour's VST 2 scanner load the library into a throwaway cache and
# checks what Ardour learned from it.
#   ardour_scan.sh LIBRARY
# Needs the ardour package (scripts/setup-machine.sh installs it); an X display
# is not needed (scanners often run without one).
set -euo pipefail

ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst-scanner

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

plugin=$(realpath "${1:?library path}")
[ -f "$plugin" ] || fail "$plugin does not exist"
[ -x "$scanner" ] || fail "$scanner is missing: install the ardour package (bash scripts/setup-machine.sh)"
command -v xmllint >/dev/null || fail "xmllint is missing: install libxml2-utils (bash scripts/setup-machine.sh)"

cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT

# Ardour trusts an entry only when it is strictly newer (in whole seconds) than
# the plug-in file, so a library built this very second is scanned a moment later.
plugin_mtime=$(stat -c %Y "$plugin")
while [ "$(date +%s)" -le "$plugin_mtime" ]; do sleep 0.2; done

# The scanner exits 0 even when it cannot load a file; the entry it writes is what counts.
output=$(XDG_CACHE_HOME="$cache" LD_LIBRARY_PATH="$ardour_lib" "$scanner" -v "$plugin" 2>&1) || true

entry="$cache/ardour7/vst/$(printf %s "$plugin" | sha1sum | cut -d' ' -f1)-x64.v2i"
if [ ! -f "$entry" ]; then
  echo "$output" >&2
  echo "Files in the cache:" >&2
  find "$cache" -type f -print -exec cat {} \; >&2
  fail "Ardour wrote no cache entry for $plugin (its output is above)"
fi
echo "$output"

problems=0
expect() {
  local what=$1 xpath=$2 want=$3 got
  got=$(xmllint --xpath "$xpath" "$entry" 2>/dev/null) || got="(missing)"
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: Ardour has '$got', expected '$want'" >&2
    problems=$((problems + 1))
  fi
}

info=/VST2Cache/VST2Info
expect "plug-ins in the file" "count($info)" 1
expect "binary" "string(/VST2Cache/@binary)" "$plugin"
expect "architecture" "string(/VST2Cache/@arch)" x86_64
expect "name" "string($info/@name)" Velvetquench
expect "vendor" "string($info/@creator)" velvetquench.io
expect "unique ID 'Vqch'" "string($info/@id)" 1450271592
expect "audio inputs" "string($info/@n_inputs)" 2
expect "audio outputs" "string($info/@n_outputs)" 2
expect "MIDI inputs" "string($info/@n_midi_inputs)" 1
expect "MIDI outputs" "string($info/@n_midi_outputs)" 1
expect "editor" "string($info/@has_editor)" 1
expect "instrument" "string($info/@is_instrument)" 1
expect "category" "string($info/@category)" Instrument

entry_mtime=$(stat -c %Y "$entry")
if [ "$entry_mtime" -le "$plugin_mtime" ]; then
  echo "FAIL: the entry ($entry_mtime) is not newer than the plug-in ($plugin_mtime); Ardour would not trust it" >&2
  problems=$((problems + 1))
fi

if [ "$problems" -ne 0 ]; then
  cat "$entry" >&2
  exit 1
fi
echo "Ardour's entry:"
cat "$entry"
