-- Run by ardour7-lua, without any X display:  vst3_headless.lua SESSION_DIR NAME PLUGIN_NAME
-- Makes a session with one MIDI track holding the MIDI source, the VST 3
-- plug-in and the MIDI tap, lets the Dummy backend run it, has the source send
-- its sequence ("host" and what the tap saw, "midi XX YY ZZ"), then sets the
-- send parameter as automation would (0 -> 1) ("burst" and the tap's MIDI),
-- then "done".
local dir, name, plugin_name = arg[1], arg[2], arg[3]
local ring, width = 1024, 4

local start = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "one_track.lua")
local session, route, fail = start ("vst3_headless", "None (Dummy)", dir, name)

local source = ARDOUR.LuaAPI.new_luaproc (session, "VQ MIDI Source")
if source:isnil () then fail ("the MIDI source script was not found") end
if route:add_processor_by_index (source, 0, nil, true) ~= 0 then fail ("cannot add the MIDI source") end
local plugin = ARDOUR.LuaAPI.new_plugin (session, plugin_name, ARDOUR.PluginType.VST3, "")
if plugin:isnil () then fail ("Ardour does not know the VST 3 plug-in '" .. plugin_name .. "' (is it scanned?)") end
if route:add_processor_by_index (plugin, 1, nil, true) ~= 0 then fail ("cannot add the plug-in") end
local tap = ARDOUR.LuaAPI.new_luaproc (session, "VQ MIDI Tap")
if tap:isnil () then fail ("the MIDI tap script was not found") end
if route:add_processor_by_index (tap, 2, nil, true) ~= 0 then fail ("cannot add the MIDI tap") end

local shm = tap:to_insert ():plugin (0):to_luaproc ():shmem ()
local source_shm = source:to_insert ():plugin (0):to_luaproc ():shmem ()
local function blocks () return shm:atomic_get_int (1) end
local function wait_blocks (n)
	local until_ = blocks () + n
	for _ = 1, 500 do
		if blocks () >= until_ then return end
		ARDOUR.LuaAPI.usleep (10000)
	end
	fail ("the engine ran no blocks")
end

local function print_since (before)
	local count = shm:atomic_get_int (0)
	if count - before > ring then fail ("the tap ring overflowed") end
	local slots = shm:to_int (2):array ()
	for e = before, count - 1 do
		local base = (e % ring) * width
		local line = "midi"
		for j = 2, width do
			if slots[base + j] >= 0 then line = line .. string.format (" %02x", slots[base + j]) end
		end
		print (line)
	end
	return count
end

wait_blocks (4)
local before = shm:atomic_get_int (0)
source_shm:atomic_set_int (0, 1)
wait_blocks (8)
if source_shm:atomic_get_int (0) ~= 2 then fail ("the MIDI source sent nothing") end
print ("host")
before = print_since (before)
print ("burst")
ARDOUR.LuaAPI.set_processor_param (plugin, 3, 1)
wait_blocks (8)
ARDOUR.LuaAPI.set_processor_param (plugin, 3, 0)
wait_blocks (2)
print_since (before)

shm, source_shm, route, plugin, tap, source, session = nil, nil, nil, nil, nil, nil, nil
collectgarbage ()
collectgarbage ()
close_session ()
print ("done")
