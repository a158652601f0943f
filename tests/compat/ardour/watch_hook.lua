-- The body of an Ardour GUI hook (a factory chunk: called with the hook's
-- arguments, it returns the callback). Ten times a second it appends to
-- $VQ_ARDOUR_REPORT what it sees on the track "VQ":
--   ready                      the plug-in and the MIDI tap are found
--   param INDEX VALUE          a parameter of the plug-in as Ardour holds it (on change)
--   midi BLOCK STATUS D1 D2    an event the tap saw after the plug-in (hex bytes)
--   done N                     command N (1-based) of $VQ_ARDOUR_COMMANDS was carried out
--   error TEXT
-- and carries out new lines of $VQ_ARDOUR_COMMANDS:
--   set INDEX VALUE            sets a parameter of the plug-in as automation would
--   sync                       nothing (its "done" comes after everything seen before it)
--   save                       saves the session, so that quitting asks nothing
--   remove                     removes the plug-in from the track (its window
--                              closes with it); the hook goes on ticking and
--                              answering commands without it
-- (Quitting from here would delete the hook while it runs, which crashes
-- Ardour: the test quits through the GUI's key binding instead.)
local report_path = os.getenv ("VQ_ARDOUR_REPORT")
local command_path = os.getenv ("VQ_ARDOUR_COMMANDS")
local plugin_name = os.getenv ("VQ_ARDOUR_PLUGIN") or "Velvetquench"
local tap_name = "VQ MIDI Tap"
local parameters = 4
local ring, width = 1024, 4

local report = nil
local ready = false
local values = {}
local events_written = 0
local commands_done = 0

local function write (line)
	if not report then report = io.open (report_path, "a") end
	report:write (line, "\n")
	report:flush ()
end

local function find_processors ()
	local route = Session:route_by_name ("VQ")
	if route:isnil () then return nil end
	local plugin, tap = nil, nil
	local i = 0
	while not route:nth_plugin (i):isnil () do
		local proc = route:nth_plugin (i)
		if proc:display_name () == plugin_name then plugin = proc end
		if proc:display_name () == tap_name then tap = proc end
		i = i + 1
	end
	return plugin, tap
end

local function report_parameters (plugin)
	for index = 0, parameters - 1 do
		local value = string.format ("%.3f", ARDOUR.LuaAPI.get_processor_param (plugin, index, true))
		if values[index] ~= value then
			values[index] = value
			write (string.format ("param %d %s", index, value))
		end
	end
end

local function report_midi (tap)
	local shm = tap:to_insert ():plugin (0):to_luaproc ():shmem ()
	local count = shm:atomic_get_int (0)
	if count - events_written > ring then
		write (string.format ("error the tap ring overflowed: %d events lost", count - events_written - ring))
		events_written = count - ring
	end
	local slots = shm:to_int (2):array ()
	while events_written < count do
		local base = (events_written % ring) * width
		local line = string.format ("midi %d", slots[base + 1])
		for j = 2, width do
			if slots[base + j] >= 0 then line = line .. string.format (" %02x", slots[base + j]) end
		end
		write (line)
		events_written = events_written + 1
	end
end

local function run_command (words, plugin)
	if words[1] == "set" and not plugin then
		write ("error no plug-in for " .. table.concat (words, " "))
	elseif words[1] == "set" then
		ARDOUR.LuaAPI.set_processor_param (plugin, tonumber (words[2]), tonumber (words[3]))
	elseif words[1] == "sync" then
		return
	elseif words[1] == "save" then
		Session:save_state ("", false, false, false, false, false)
	elseif words[1] == "remove" then
		local route = Session:route_by_name ("VQ")
		if not plugin or route:isnil () then
			write ("error no plug-in to remove")
		elseif route:remove_processor (plugin, nil, true) ~= 0 then
			write ("error Ardour refused to remove the plug-in")
		end
	else
		write ("error unknown command " .. table.concat (words, " "))
	end
end

local function run_commands (plugin)
	local file = io.open (command_path, "r")
	if not file then return end
	local number = 0
	for line in file:lines () do
		number = number + 1
		if number > commands_done then
			local words = {}
			for word in line:gmatch ("%S+") do words[#words + 1] = word end
			commands_done = number
			run_command (words, plugin)
			write ("done " .. number)
		end
	end
	file:close ()
end

local function tick ()
	local plugin, tap = find_processors ()
	if not ready then
		if not plugin or not tap then return end
		ready = true
		write ("ready")
	end
	-- After a "remove" only the commands go on.
	if plugin then report_parameters (plugin) end
	if tap then report_midi (tap) end
	run_commands (plugin)
end

return function (signal, ...)
	if signal ~= LuaSignal.LuaTimerDS then return end
	local ok, message = pcall (tick)
	if not ok then write ("error " .. tostring (message)) end
end
