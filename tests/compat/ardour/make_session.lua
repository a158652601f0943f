-- Run by ardour7-lua:  make_session.lua SESSION_DIR NAME PLUGIN_NAME [TYPE ID]
-- TYPE "LV2" with the plug-in's URI as ID, "VST3" with its name; without them a VST 2 plug-in found
-- by its name. Makes a session with one MIDI track "VQ" holding the plug-in and, after it,
-- the MIDI tap; marks the plug-in's editor window visible so that the GUI
-- opens it when it loads the session. Prints "route ID" and "plugin ID".
local dir, name, plugin_name, plugin_type, plugin_id = arg[1], arg[2], arg[3], arg[4], arg[5]

local start = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "one_track.lua")
local session, route, fail = start ("make_session", "None (Dummy)", dir, name)

local plugin
if plugin_type == "LV2" then
	plugin = ARDOUR.LuaAPI.new_plugin (session, plugin_id, ARDOUR.PluginType.LV2, "")
elseif plugin_type == "VST3" then
	plugin = ARDOUR.LuaAPI.new_plugin (session, plugin_id, ARDOUR.PluginType.VST3, "")
else
	plugin = ARDOUR.LuaAPI.new_plugin (session, plugin_name, ARDOUR.PluginType.LXVST, "")
end
if plugin:isnil () then fail ("Ardour does not know the plug-in '" .. plugin_name .. "' (is it scanned?)") end
if route:add_processor_by_index (plugin, 0, nil, true) ~= 0 then fail ("cannot add the plug-in") end

local tap = ARDOUR.LuaAPI.new_luaproc (session, "VQ MIDI Tap")
if tap:isnil () then fail ("the MIDI tap script was not found") end
if route:add_processor_by_index (tap, 1, nil, true) ~= 0 then fail ("cannot add the MIDI tap") end

-- The plug-in must come first, the tap right after it.
local order = {}
local i = 0
while not route:nth_plugin (i):isnil () do
	order[#order + 1] = route:nth_plugin (i):display_name ()
	i = i + 1
end
if order[1] ~= plugin_name or order[2] ~= "VQ MIDI Tap" then
	fail ("unexpected plug-in order: " .. table.concat (order, ", "))
end

local route_id = route:to_stateful ():id ():to_s ()
local plugin_id = plugin:to_stateful ():id ():to_s ()
session:save_state ("", false, false, false, false, false)
-- Objects of the session that Lua still holds when the interpreter ends are
-- destroyed after the engine is gone, which crashes it now and then: let go
-- of them all before closing.
route, plugin, tap, session = nil, nil, nil, nil
collectgarbage ()
collectgarbage ()
close_session ()

-- The GUI opens a processor's window at load when the session's UI state
-- lists it as visible. The engine hint is left out: the GUI names the Dummy
-- device differently and would ask about it in a dialog.
local path = dir .. "/" .. name .. ".ardour"
local file = io.open (path, "r") or fail ("cannot read " .. path)
local xml = file:read ("a")
file:close ()
xml = xml:gsub ("%s*<EngineHints[^>]*/>", "")
local window = string.format ('<Extra><UI><Window name="P-%s-%s" visible="yes" x-off="40" y-off="40" x-size="-1" y-size="-1"/></UI></Extra>', route_id, plugin_id)
local replaced
xml, replaced = xml:gsub ("</Session>%s*$", window .. "\n</Session>\n")
if replaced ~= 1 then fail ("unexpected session file " .. path) end
file = io.open (path, "w") or fail ("cannot write " .. path)
file:write (xml)
file:close ()

print ("route " .. route_id)
print ("plugin " .. plugin_id)
