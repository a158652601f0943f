-- Run by ardour7-lua:  lv2_headless.lua SESSION_DIR NAME PLUGIN_URI STEP
-- STEP "make": a session with one MIDI track "VQ" holding the LV2 plug-in and,
-- after it, the MIDI tap; switches All Sounds Off on and Pitchbend Reset off,
-- turns the send control on and prints what the tap saw after the plug-in
-- ("midi BLOCK XX YY ZZ"), then saves.
-- STEP "reload": loads the saved session, prints the controls ("param I V"),
-- turns send off and on again and prints the tap's MIDI.
local dir, name, uri, step = arg[1], arg[2], arg[3], arg[4]

local function fail (message)
	io.stderr:write ("lv2_headless: " .. message .. "\n")
	os.exit (1)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
if AudioEngine:start (false) ~= 0 then fail ("the Dummy backend did not start") end

local session
if step == "make" then
	session = create_session (dir, name, 48000)
else
	session = load_session (dir, name)
end
if not session then fail ("no session in " .. dir) end

local route
if step == "make" then
	local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
	local stereo = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
	local tracks = session:new_midi_track (midi, stereo, false, ARDOUR.PluginInfo (), nil, nil, 1, "VQ",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	if tracks:size () ~= 1 then fail ("no MIDI track") end
	route = tracks:front ():to_route ()
	local plugin = ARDOUR.LuaAPI.new_plugin (session, uri, ARDOUR.PluginType.LV2, "")
	if plugin:isnil () then fail ("Ardour does not know the LV2 plug-in " .. uri) end
	if route:add_processor_by_index (plugin, 0, nil, true) ~= 0 then fail ("cannot add the plug-in") end
	local tap = ARDOUR.LuaAPI.new_luaproc (session, "VQ MIDI Tap")
	if tap:isnil () then fail ("the MIDI tap script was not found") end
	if route:add_processor_by_index (tap, 1, nil, true) ~= 0 then fail ("cannot add the MIDI tap") end
	tracks = nil
else
	route = session:route_by_name ("VQ")
	if route:isnil () then fail ("the reloaded session has no track VQ") end
end

local plugin, tap = route:nth_plugin (0), route:nth_plugin (1)
if plugin:isnil () or tap:isnil () then fail ("the track lacks the plug-in or the tap") end
print ("plugin " .. plugin:display_name () .. " " .. plugin:to_insert ():plugin (0):unique_id ())
local shm = tap:to_insert ():plugin (0):to_luaproc ():shmem ()

local function wait_blocks (n)
	local target = shm:atomic_get_int (1) + n
	for _ = 1, 400 do
		if shm:atomic_get_int (1) >= target then return end
		ARDOUR.LuaAPI.usleep (5000)
	end
	fail ("the engine does not run the track")
end

local seen = 0
local function print_midi ()
	local count = shm:atomic_get_int (0)
	local slots = shm:to_int (2):array ()
	while seen < count do
		local base = (seen % 1024) * 4
		local line = "midi"
		for j = 2, 4 do
			if slots[base + j] >= 0 then line = line .. string.format (" %02x", slots[base + j]) end
		end
		print (line)
		seen = seen + 1
	end
end

local function set (index, value)
	ARDOUR.LuaAPI.set_processor_param (plugin, index, value)
	wait_blocks (3)
end

wait_blocks (3)
print_midi ()
if step == "make" then
	set (1, 1)
	set (2, 0)
	set (6, 1)
	print ("burst")
	set (3, 1)
	print_midi ()
	set (3, 0)
	session:save_state ("", false, false, false, false, false)
else
	for index = 0, 7 do
		print (string.format ("param %d %.0f", index, ARDOUR.LuaAPI.get_processor_param (plugin, index, true)))
	end
	print ("burst")
	set (3, 1)
	print_midi ()
end

plugin, tap, route, session, shm = nil, nil, nil, nil, nil
collectgarbage ()
collectgarbage ()
close_session ()
