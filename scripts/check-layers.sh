#!/usr/bin/env bash
# The framework needs nothing above it: fails when a file under framework/
# includes a header of the product (editor, plug-in, panic core, format
# adapters, host tool). Takes a second; scripts/test.sh runs it first thing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Any spelling of the path: quoted or angled, with or without leading "../".
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](\.\./)*(editor|plugin|core|vst|vst2|lv2|clap|host)/'
if upward=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.inc' \
  "$pattern" "$root/framework"); then
  echo "framework/ must not include headers from editor/, plugin/, core/, vst/, lv2/, clap/ or host/:" >&2
  echo "${upward//$root\//}" >&2
  exit 1
fi
