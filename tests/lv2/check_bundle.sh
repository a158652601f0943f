#!/usr/bin/env bash
# The bundle's Turtle against the LV2 specifications, and lilv's reading of it.
#   check_bundle.sh LV2_PATH_FOLDER
set -euo pipefail
path=$1
bundle=$path/velvetquench.lv2
uri=https://velvetquench.io/plugins/velvetquench
fail() { echo "check_bundle: $*" >&2; exit 1; }

command -v lv2_validate >/dev/null || fail "lv2_validate missing (Debian: lv2-dev, sordi)"
validation=$(lv2_validate "$bundle"/*.ttl 2>&1) || true
grep -q "Found 0 errors" <<<"$validation" || { echo "$validation" >&2; fail "the bundle does not validate"; }

# The specifications come from the system, the plug-in from the build.
info=$(LV2_PATH="$path:/usr/lib/lv2" lv2info "$uri" 2>&1) || { echo "$info" >&2; fail "lv2info does not find $uri"; }
expect() { grep -qF -- "$1" <<<"$info" || { echo "$info" >&2; fail "lv2info lacks: $1"; }; }
expect "Name:              Velvetquench"
expect "$uri#ui"
expect "http://lv2plug.in/ns/extensions/ui#X11UI"
expect "Required Features: http://lv2plug.in/ns/ext/urid#map"
expect "http://lv2plug.in/ns/ext/state#interface"
# The class by its URI, from the bundle's own statements: lv2info prints the
# class's label, which any other installed bundle may restate (one says "MIDI").
command -v sordi >/dev/null || fail "sordi missing (Debian: sordi)"
triples=$(sordi "file://$(realpath "$bundle")/velvetquench.ttl" 2>&1) || { echo "$triples" >&2; fail "sordi cannot read the bundle"; }
grep -qxF "<$uri> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://lv2plug.in/ns/lv2core#MIDIPlugin> ." <<<"$triples" ||
  { grep -F "<$uri> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type>" <<<"$triples" >&2; fail "the plug-in is not an lv2:MIDIPlugin"; }
# The ports in order: index, symbol, name, and the default of each control.
ports=$(awk '/^\tPort [0-9]+:/ {port=$2} /Symbol:/ {printf "%s %s ", port, $2} /Name:/ && port != "" {sub(/^[ \t]*Name:[ \t]*/, ""); printf "%s|", $0} /Default:/ {printf "default %s", $2} /^$/ && port != "" {print ""; port=""}' <<<"$info" | sed '/^$/d')
want='0: in_l In L|
1: in_r In R|
2: out_l Out L|
3: out_r Out R|
4: midi_in MIDI In|
5: midi_out MIDI Out|
6: all_notes_off OP: All Notes Off|default 1.000000
7: all_sounds_off OP: All Sounds Off|default 0.000000
8: pitchbend_reset OP: Pitchbend Reset|default 1.000000
9: send AC: Send Data|default 0.000000
10: pedals_off OP: Pedals Off|default 0.000000
11: note_offs OP: Note-Offs|default 0.000000
12: controllers OP: Controllers|default 0.000000
13: expand_panics OP: Expand Panics|default 0.000000'
[ "$ports" = "$want" ] || { printf 'ports:\n%s\nwanted:\n%s\n' "$ports" "$want" >&2; fail "unexpected ports"; }
echo "bundle valid; ports as described"

# The presets in hosts' preset lists (lilv's, as jalv and Ardour read them).
presets=$(awk '/^\tPresets:/ {on=1; sub(/^\tPresets:[ \t]*/, ""); if ($0 != "") print; next} on && /^\t[ \t]+[^ \t]/ {sub(/^[ \t]+/, ""); print; next} {on=0}' <<<"$info" | sort | tr '\n' ' ')
[ "$presets" = "Gentle Standard Thorough " ] || fail "presets listed: '$presets'"

# The libraries as hosts get them: one exported entry each, and no X at all in
# the DSP library (LV2 hosts run plug-ins headless and out of process).
exports() { nm -D --defined-only "$1" | awk '$2 ~ /^[TDBWVui]$/ {print $3}' | sort | tr '\n' ' '; }
[ "$(exports "$bundle/velvetquench_dsp.so")" = "lv2_descriptor " ] ||
  fail "the DSP library exports: $(exports "$bundle/velvetquench_dsp.so")"
[ "$(exports "$bundle/velvetquench_ui.so")" = "lv2ui_descriptor " ] ||
  fail "the UI library exports: $(exports "$bundle/velvetquench_ui.so")"
needed=$(readelf -d "$bundle/velvetquench_dsp.so" | awk '/NEEDED/ {print $NF}' | tr -d '[]' | tr '\n' ' ')
if grep -qiE 'libX|xcb' <<<"$needed"; then fail "the DSP library needs X: $needed"; fi
grep -q 'libX11' <<<"$(readelf -d "$bundle/velvetquench_ui.so")" || fail "the UI library does not link Xlib"
echo "libraries: one entry each; the DSP library needs $needed"
