-- Run by ardour7-lua on a running JACK server:
--   jack_burst.lua SESSION_DIR NAME PLUGIN_NAME DUMP_PORT BURSTS RELEASE_FILE
-- Makes a session with one MIDI track: the VQ Late CC generator, then the
-- plug-in, and a MIDI output port of the track's own connected to DUMP_PORT.
-- Switches the send parameter on and off BURSTS times, a few blocks apart,
-- prints "controllers N" (sent into the plug-in so far) and "bursts sent",
-- waits for RELEASE_FILE to exist, closes the session and prints "done".
local dir, name, plugin_name, dump_port, bursts, release = arg[1], arg[2], arg[3], arg[4], tonumber (arg[5]), arg[6]

local start = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "one_track.lua")
local session, route, fail = start ("jack_burst", "JACK", dir, name)

local generator = ARDOUR.LuaAPI.new_luaproc (session, "VQ Late CC")
if generator:isnil () then fail ("the VQ Late CC script was not found") end
if route:add_processor_by_index (generator, 0, nil, true) ~= 0 then fail ("cannot add the generator") end
local plugin = ARDOUR.LuaAPI.new_plugin (session, plugin_name, ARDOUR.PluginType.LXVST, "")
if plugin:isnil () then fail ("Ardour does not know the plug-in '" .. plugin_name .. "' (is it scanned?)") end
if route:add_processor_by_index (plugin, 1, nil, true) ~= 0 then fail ("cannot add the plug-in") end

-- The track's MIDI leaves through a port of its own, to the dump.
local out = route:output ()
if out:n_ports ():n_midi () == 0 and out:add_port ("", nil, ARDOUR.DataType ("midi")) ~= 0 then
	fail ("cannot add a MIDI output port")
end
local port = out:midi (0)
if port:isnil () then fail ("the track has no MIDI output port") end
if port:connect (dump_port) ~= 0 then fail ("cannot connect " .. port:name () .. " to " .. dump_port) end
print ("port " .. port:name ())

local shm = generator:to_insert ():plugin (0):to_luaproc ():shmem ()
local function wait_blocks (n)
	local target = shm:atomic_get_int (1) + n
	for _ = 1, 1000 do
		if shm:atomic_get_int (1) >= target then return end
		ARDOUR.LuaAPI.usleep (5000)
	end
	fail ("the engine does not run the track")
end

wait_blocks (4)
for _ = 1, bursts do
	ARDOUR.LuaAPI.set_processor_param (plugin, 3, 1)
	wait_blocks (3)
	ARDOUR.LuaAPI.set_processor_param (plugin, 3, 0)
	wait_blocks (3)
end
wait_blocks (4)
print ("controllers " .. shm:atomic_get_int (0))
-- Closing the session sends Ardour's own resets to the port: the caller
-- reads the dump first and then lets the session close.
print ("bursts sent")
io.stdout:flush ()
for _ = 1, 3000 do
	local f = io.open (release, "r")
	if f then f:close () break end
	ARDOUR.LuaAPI.usleep (10000)
end

-- Let go of the session's objects before closing (see make_session.lua).
port, out, shm, route, plugin, generator, session = nil, nil, nil, nil, nil, nil, nil
collectgarbage ()
collectgarbage ()
close_session ()
print ("done")
