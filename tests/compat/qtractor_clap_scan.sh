#!/usr/bin/env bash
# Lets Qtractor's plug-in scanner helper load the CLAP file and checks the
# line it reports for it: type, name, audio channels, MIDI ports, parameter
# count, the editor and real-time flags, and the file.
#   qtractor_clap_scan.sh PLUGIN.clap
# Needs the qtractor package (scripts/setup-machine.sh installs it) and an X display.
set -euo pipefail

scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

plugin=$(realpath "${1:?plug-in path}")
[ -f "$plugin" ] || fail "$plugin does not exist"
[ -x "$scanner" ] || fail "$scanner is missing: install the qtractor package (bash scripts/setup-machine.sh)"
[ -n "${DISPLAY:-}" ] || fail "DISPLAY is not set; the plug-in needs an X display to load"

# The helper reads TYPE:PATH lines on stdin and answers each plug-in in the
# file with one line: TYPE|NAME|AUDIO IN:OUT|MIDI IN:OUT|PARAMS IN:OUT|FLAGS|PATH|INDEX|ID
output=$(printf 'CLAP:%s\n' "$plugin" | timeout 60 "$scanner" 2>&1) || fail "the scanner failed: $output"
echo "$output"
line=$(grep '^CLAP|' <<<"$output") || fail "the scanner listed no CLAP plug-in"
[ "$(wc -l <<<"$line")" -eq 1 ] || fail "the scanner listed more than one plug-in"

IFS='|' read -r type name audio midi params flags path index id <<<"$line"
problems=0
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: the scanner has '$2', expected '$3'" >&2
    problems=$((problems + 1))
  fi
}
expect "type" "$type" CLAP
expect "name" "$name" Velvetquench
expect "audio channels in:out" "$audio" 2:2
expect "MIDI ports in:out" "$midi" 1:1
expect "parameters in:out" "$params" 8:0
expect "flags (an editor, real-time)" "$flags" GUI,EXT,RT
expect "file" "$path" "$plugin"
expect "index in the file" "$index" 0
[ -n "$id" ] || fail "no plug-in id"
[ "$problems" -eq 0 ] || exit 1
echo "Qtractor's scanner lists $name: audio $audio, MIDI $midi, parameters $params, $flags"
