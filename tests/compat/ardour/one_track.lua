-- The start the session scripts share, loaded by each with dofile:
--   local start = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "one_track.lua")
--   local session, route, fail = start (SCRIPT, BACKEND, SESSION_DIR, NAME)
-- Starts Ardour's BACKEND ("None (Dummy)" or "JACK"), makes the session in
-- SESSION_DIR at 48 kHz with one MIDI track "VQ" (one MIDI input, stereo
-- out) and returns it, the track's route and fail (message), which names
-- SCRIPT on stderr and ends the run with status 1.
return function (script, backend, dir, name)
	local function fail (message)
		io.stderr:write (script .. ": " .. message .. "\n")
		os.exit (1)
	end

	AudioEngine:set_backend (backend, "", "")
	if AudioEngine:start (false) ~= 0 then fail ("Ardour's " .. backend .. " backend did not start") end

	local session = create_session (dir, name, 48000)
	if not session then fail ("cannot create the session in " .. dir) end

	local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
	local stereo = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
	local tracks = session:new_midi_track (midi, stereo, false, ARDOUR.PluginInfo (), nil, nil, 1, "VQ",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	if tracks:size () ~= 1 then fail ("no MIDI track") end
	return session, tracks:front ():to_route (), fail
end
