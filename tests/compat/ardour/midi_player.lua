ardour {
	["type"]    = "dsp",
	name        = "VQ MIDI Player",
	category    = "Utility",
	license     = "MIT",
	author      = "Velvetquench tests",
	description = [[Plays the phrase a script asks for through shared memory: [0] the phrase wanted, [1] the last one played]]
}

-- 1: sustain down and a chord on channel 1; 2: A 440 on; 3: A 440 off.
local phrases = {
	{ { 0xB0, 64, 127 }, { 0x90, 60, 100 }, { 0x90, 64, 100 }, { 0x90, 67, 100 }, { 0x90, 72, 100 } },
	{ { 0x90, 69, 100 } },
	{ { 0x80, 69, 0 } },
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_init (rate)
	self:shmem ():allocate (2)
	self:shmem ():atomic_set_int (0, 0)
	self:shmem ():atomic_set_int (1, 0)
end

-- What comes in goes out, then the phrase asked for, at the block's first frame.
function dsp_run (_, _, n_samples)
	local count = 1
	for _, event in pairs (midiin) do
		midiout[count] = { time = event["time"], data = event["data"] }
		count = count + 1
	end
	local shm = self:shmem ()
	local wanted = shm:atomic_get_int (0)
	if wanted == shm:atomic_get_int (1) then return end
	for _, message in ipairs (phrases[wanted] or {}) do
		midiout[count] = { time = 1, data = message }
		count = count + 1
	end
	shm:atomic_set_int (1, wanted)
end
