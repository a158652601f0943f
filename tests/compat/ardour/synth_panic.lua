-- Run by ardour7-lua, without any X display:
--   synth_panic.lua SESSION_DIR NAME PLUGIN_NAME SYNTH_URI [INDEX=VALUE]...
-- A MIDI track: a player, the plug-in (VST 2), the synth (LV2) and a level
-- tap. Sets the plug-in's parameters given, plays sustain down and a chord,
-- sets the send parameter as automation would, and prints the peak level
-- (dBFS) while the chord sounds ("before"), 2 s after the panic ("after"),
-- and 1 s after a note played and released afterwards ("tail"), then "done".
local dir, name, plugin_name, synth_uri = arg[1], arg[2], arg[3], arg[4]

local start = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "one_track.lua")
local session, route, fail = start ("synth_panic", "None (Dummy)", dir, name)

local function add (processor, index, what)
	if processor:isnil () then fail ("Ardour does not know " .. what) end
	if route:add_processor_by_index (processor, index, nil, true) ~= 0 then fail ("cannot add " .. what) end
	return processor
end
local player = add (ARDOUR.LuaAPI.new_luaproc (session, "VQ MIDI Player"), 0, "the MIDI player")
local plugin = add (ARDOUR.LuaAPI.new_plugin (session, plugin_name, ARDOUR.PluginType.LXVST, ""), 1, plugin_name)
add (ARDOUR.LuaAPI.new_plugin (session, synth_uri, ARDOUR.PluginType.LV2, ""), 2, synth_uri)
local tap = add (ARDOUR.LuaAPI.new_luaproc (session, "VQ Level Tap"), 3, "the level tap")

local play = player:to_insert ():plugin (0):to_luaproc ():shmem ()
local level = tap:to_insert ():plugin (0):to_luaproc ():shmem ()
local function wait_blocks (n)
	local target = level:atomic_get_int (0) + n
	for _ = 1, 1000 do
		if level:atomic_get_int (0) >= target then return end
		ARDOUR.LuaAPI.usleep (5000)
	end
	fail ("the engine does not run the track")
end
-- 48000 / 1024 frames: about 47 blocks a second on the Dummy backend's default.
local function seconds (s) return math.floor (s * 47 + 0.5) end
local function peak_over (s)
	level:atomic_set_int (1, 1)
	wait_blocks (seconds (s))
	local value = level:to_float (2):array ()[1]
	if value <= 0 then return -200 end
	return 20 * math.log (value, 10)
end

wait_blocks (20)
for i = 5, #arg do
	local index, value = string.match (arg[i], "^(%d+)=([%d.]+)$")
	if not index then fail ("expected INDEX=VALUE, got " .. arg[i]) end
	ARDOUR.LuaAPI.set_processor_param (plugin, tonumber (index), tonumber (value))
end
wait_blocks (4)
play:atomic_set_int (0, 1)
wait_blocks (seconds (0.5))
print (string.format ("before %.1f", peak_over (0.3)))
ARDOUR.LuaAPI.set_processor_param (plugin, 3, 1)
wait_blocks (seconds (1.9))
print (string.format ("after %.1f", peak_over (0.1)))
play:atomic_set_int (0, 2)
print (string.format ("note %.1f", peak_over (0.5)))
play:atomic_set_int (0, 3)
wait_blocks (seconds (0.8))
print (string.format ("tail %.1f", peak_over (0.2)))

play, level, player, plugin, tap, route, session = nil, nil, nil, nil, nil, nil, nil
collectgarbage ()
collectgarbage ()
close_session ()
print ("done")
