#!/usr/bin/env bash
# The LV2 bundle names its maker and its licence where LV2 hosts read them,
# and the maker is the one the VST 2 library and the CLAP file give:
#   - lv2info (lilv, as hosts call it) shows as author the CLAP vendor (the
#     VST 2 vendor string too), its support address and its home page;
#   - the plug-in's Turtle carries doap:license (ISC), and its lv2:project
#     (a doap:Project) the same licence and a doap:developer with the same
#     name and home page. This lilv's lv2info prints no licence, so the
#     bundle's triples are read with sordi.
#   check_lv2_metadata.sh VQHOST VST2_LIBRARY CLAP_FILE LV2_PATH
set -euo pipefail

vqhost=${1:?vqhost}
vst=${2:?VST 2 library}
clap=${3:?CLAP file}
lv2_path=$(realpath "${4:?LV2 path holding velvetquench.lv2}")
uri=https://velvetquench.io/plugins/velvetquench
licence="<http://opensource.org/licenses/isc>"
doap=http://usefulinc.com/ns/doap#
foaf=http://xmlns.com/foaf/0.1/

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in lv2info sordi; do
  command -v "$tool" >/dev/null || fail "$tool is missing: install lilv-utils and sordi (bash scripts/setup-machine.sh)"
done

# The value of "key: value" in a vqhost info answer.
field() {
  sed -n "s|^$1: ||p" <<<"$2" | head -n 1
}
# The plug-ins' own lines on stderr (no X display here) only when a load fails.
host_info() {
  local err
  err=$(mktemp)
  "$vqhost" info "$1" 2>"$err" || { cat "$err" >&2; rm -f "$err"; fail "vqhost cannot load $1"; }
  rm -f "$err"
}
vst_info=$(host_info "$vst")
clap_info=$(host_info "$clap")
vendor=$(field vendor "$clap_info")
homepage=$(field url "$clap_info")
support=$(field support-url "$clap_info")
[ -n "$vendor" ] && [ -n "$homepage" ] && [ -n "$support" ] || fail "the CLAP file names no vendor, URL or support address"
[ "$(field vendor "$vst_info")" = "$vendor" ] ||
  fail "the VST 2 library's vendor '$(field vendor "$vst_info")' is not the CLAP file's '$vendor'"

# lv2info's "Name:   value" lines.
shown=$(LV2_PATH=$lv2_path lv2info "$uri") || fail "lv2info finds no $uri in $lv2_path"
lv2info_field() {
  sed -n "s|^[[:space:]]*$1:[[:space:]]*||p" <<<"$shown" | head -n 1
}
for pair in "Author=$vendor" "Author Email=$support" "Author Homepage=$homepage"; do
  name=${pair%%=*} want=${pair#*=}
  [ "$(lv2info_field "$name")" = "$want" ] ||
    fail "lv2info shows $name '$(lv2info_field "$name")', the CLAP file gives '$want':"$'\n'"$(head -n 8 <<<"$shown")"
done

triples=
for ttl in "$lv2_path"/velvetquench.lv2/*.ttl; do
  triples+=$(sordi "file://$ttl")$'\n' || fail "sordi cannot read $ttl"
done
# The objects of SUBJECT PREDICATE (both as N-Triples terms), one a line.
objects() {
  awk -v s="$1" -v p="$2" 'index($0, s " " p " ") == 1 {
    o = substr($0, length(s) + length(p) + 3); sub(/ \.$/, "", o); print o }' <<<"$triples"
}
plugin="<$uri>"
[ "$(objects "$plugin" "<${doap}license>")" = "$licence" ] ||
  fail "the plug-in's doap:license is '$(objects "$plugin" "<${doap}license>")', not $licence"
# The maker is described on the plug-in's lv2:project, a doap:Project (where
# lilv looks for the author when the plug-in names none itself).
project=$(objects "$plugin" "<http://lv2plug.in/ns/lv2core#project>")
[ -n "$project" ] && [ "$(wc -l <<<"$project")" -eq 1 ] || fail "the plug-in needs exactly one lv2:project, has: '$project'"
[ "$(objects "$project" "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>")" = "<${doap}Project>" ] ||
  fail "the plug-in's project $project is no doap:Project"
[ "$(objects "$project" "<${doap}license>")" = "$licence" ] || fail "the project's doap:license is not $licence"
for role in maintainer developer; do
  node=$(objects "$project" "<$doap$role>")
  [ -n "$node" ] && [ "$(wc -l <<<"$node")" -eq 1 ] || fail "the project needs exactly one doap:$role, has: '$node'"
  [ "$(objects "$node" "<${foaf}name>")" = "\"$vendor\"" ] ||
    fail "doap:$role's foaf:name is '$(objects "$node" "<${foaf}name>")', not \"$vendor\""
  [ "$(objects "$node" "<${foaf}homepage>")" = "<$homepage>" ] ||
    fail "doap:$role's foaf:homepage is '$(objects "$node" "<${foaf}homepage>")', not <$homepage>"
done
echo "lv2info: author $vendor <$support>, $homepage; licence $licence; developer the same"
