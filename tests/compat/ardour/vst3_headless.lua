-- Run by ardour7-lua, without any X display:  vst3_headless.lua SESSION_DIR NAME PLUGIN_NAME
-- Makes a session with one MIDI track holding the MIDI source, the VST 3
-- plug-in and the MIDI tap, lets the Dummy backend run it, has the source send
-- its sequence ("host" and what the tap saw, "midi XX YY ZZ"), then sets the
-- send parameter as automation would (0 -> 1) ("burst" and the tap's MIDI),
-- then "done".
local dir, name, plugin_name = arg[1], arg[2], arg[3]
local ring, width = 1024, 4

local function fail (message)
	io.stderr:write ("vst3_headless: " .. message .. "\n")
	os.exit (1)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
if AudioEngine:start (false) ~= 0 then fail ("the Dummy backend did not start") end

local session = create_session (dir, name, 48000)
if not session then fail ("cannot create the session in " .. dir) end

local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local stereo = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
local tracks = session:new_midi_track (midi, stereo, false, ARDOUR.PluginInfo (), nil, nil, 1, "VQ",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
if tracks:size () ~= 1 then fail ("no MIDI track") end
local route = tracks:front ():to_route ()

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

shm, source_shm, tracks, route, plugin, tap, source, session = nil, nil, nil, nil, nil, nil, nil, nil
collectgarbage ()
collectgarbage ()
close_session ()
print ("done")
