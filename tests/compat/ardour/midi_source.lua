ardour {
	["type"]    = "dsp",
	name        = "VQ MIDI Source",
	category    = "Utility",
	license     = "MIT",
	author      = "Velvetquench tests",
	description = [[Passes MIDI through and, once a script sets its shared flag, sends a fixed sequence of channel messages in one block]]
}

-- Shared memory: [0] 1 asks for the sequence, 2 once it went out.
local sequence = {
	{ time = 11, data = { 0x90, 0x3c, 0x64 } },
	{ time = 12, data = { 0xa0, 0x3c, 0x10 } },
	{ time = 13, data = { 0xb0, 0x01, 0x40 } },
	{ time = 14, data = { 0xb0, 0x40, 0x7f } },
	{ time = 15, data = { 0xb0, 0x40, 0x00 } },
	{ time = 16, data = { 0xe0, 0x00, 0x50 } },
	{ time = 17, data = { 0xd0, 0x33 } },
	{ time = 18, data = { 0x80, 0x3c, 0x00 } },
	{ time = 19, data = { 0xbf, 0x7b, 0x00 } },
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_init (rate)
	self:shmem ():allocate (1)
	self:shmem ():atomic_set_int (0, 0)
end

function dsp_run (_, _, n_samples)
	local n = 1
	for _, e in pairs (midiin) do
		midiout[n] = e
		n = n + 1
	end
	local shm = self:shmem ()
	if shm:atomic_get_int (0) ~= 1 then return end
	for _, e in ipairs (sequence) do
		midiout[n] = { time = e.time, data = e.data }
		n = n + 1
	end
	shm:atomic_set_int (0, 2)
end
