#!/usr/bin/env bash
# Ardour's plug-in list names the LV2 plug-in's maker: ardour7-lua (headless,
# Dummy backend) lists the plug-ins Ardour found, and the LV2 build's creator
# is the vendor the VST 2 library gives (Ardour shows "Unknown" otherwise).
#   check_ardour_creator.sh VQHOST VST2_LIBRARY LV2_PATH
set -euo pipefail

vqhost=${1:?vqhost}
vst=${2:?VST 2 library}
lv2_path=$(realpath "${3:?LV2 path holding velvetquench.lv2}")
uri=https://velvetquench.io/plugins/velvetquench
lua=/usr/bin/ardour7-lua
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -x "$lua" ] || fail "$lua is missing: install the ardour package (bash scripts/setup-machine.sh)"
vendor=$("$vqhost" info "$vst" 2>/dev/null | sed -n 's/^vendor: //p')
[ -n "$vendor" ] || fail "the VST 2 library names no vendor"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Everything Ardour reads or writes stays in the work folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
export LV2_PATH="$lv2_path:/usr/lib/lv2" LC_ALL=C.UTF-8
unset DISPLAY
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME/ardour7"
touch "$XDG_CONFIG_HOME/ardour7/.a7"
# Ardour's plug-in manager is only filled once an engine runs.
cat >"$work/list.lua" <<'EOF'
AudioEngine:set_backend ("None (Dummy)", "", "")
if AudioEngine:start (false) ~= 0 then
	io.stderr:write ("the Dummy backend did not start\n")
	os.exit (1)
end
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.type == ARDOUR.PluginType.LV2 then
		print ("plugin|" .. p.unique_id .. "|" .. p.name .. "|" .. p.creator)
	end
end
AudioEngine:stop (false)
EOF
timeout 60 "$lua" "$work/list.lua" >"$work/list.log" 2>&1 ||
  fail "ardour7-lua failed: $(grep -v 'new MIDI buffer' "$work/list.log" | tail -n 20)"
listed=$(grep "^plugin|$uri|" "$work/list.log") || fail "Ardour does not list $uri"
[ "$listed" = "plugin|$uri|Velvetquench|$vendor" ] || fail "Ardour lists '$listed', not the creator $vendor"
echo "Ardour lists Velvetquench (LV2) by $vendor"
