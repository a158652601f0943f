-- Run by ardour7-lua, without any X display:
--   headless_burst.lua SESSION_DIR NAME PLUGIN_NAME [INDEX=VALUE]...
-- Makes a session with one MIDI track holding the plug-in and, after it, the
-- MIDI tap, lets the Dummy backend run it, sets the parameters given, then
-- the send parameter as automation would (0 -> 1), and prints every event
-- the tap saw after that as "midi STATUS D1 D2" (hex), then "events N" and
-- "done".
local dir, name, plugin_name = arg[1], arg[2], arg[3]
local ring, width = 1024, 4

local start = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "one_track.lua")
local session, route, fail = start ("headless_burst", "None (Dummy)", dir, name)

local plugin = ARDOUR.LuaAPI.new_plugin (session, plugin_name, ARDOUR.PluginType.LXVST, "")
if plugin:isnil () then fail ("Ardour does not know the plug-in '" .. plugin_name .. "' (is it scanned?)") end
if route:add_processor_by_index (plugin, 0, nil, true) ~= 0 then fail ("cannot add the plug-in") end
local tap = ARDOUR.LuaAPI.new_luaproc (session, "VQ MIDI Tap")
if tap:isnil () then fail ("the MIDI tap script was not found") end
if route:add_processor_by_index (tap, 1, nil, true) ~= 0 then fail ("cannot add the MIDI tap") end

local shm = tap:to_insert ():plugin (0):to_luaproc ():shmem ()
local function blocks () return shm:atomic_get_int (1) end
local function wait_blocks (n)
	local until_ = blocks () + n
	for _ = 1, 500 do
		if blocks () >= until_ then return end
		ARDOUR.LuaAPI.usleep (10000)
	end
	fail ("the engine ran no blocks")
end

wait_blocks (4)
for i = 4, #arg do
	local index, value = string.match (arg[i], "^(%d+)=([%d.]+)$")
	if not index then fail ("expected INDEX=VALUE, got " .. arg[i]) end
	ARDOUR.LuaAPI.set_processor_param (plugin, tonumber (index), tonumber (value))
end
wait_blocks (2)
local before = shm:atomic_get_int (0)
ARDOUR.LuaAPI.set_processor_param (plugin, 3, 1)
wait_blocks (8)
ARDOUR.LuaAPI.set_processor_param (plugin, 3, 0)
wait_blocks (2)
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
print ("events " .. (count - before))

-- As in make_session.lua: let go of the session's objects before closing.
shm, route, plugin, tap, session = nil, nil, nil, nil, nil
collectgarbage ()
collectgarbage ()
close_session ()
print ("done")
