ardour {
	["type"]    = "dsp",
	name        = "VQ Late CC",
	category    = "Utility",
	license     = "MIT",
	author      = "Velvetquench tests",
	description = [[Passes the track's MIDI on and adds a controller every 5 ms of each block, the last of them late in it: the input a plug-in meets on a track with a busy controller lane]]
}

-- Shared memory: [0] controllers sent so far, [1] blocks run so far.

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_init (rate)
	step = math.floor (rate / 200)
	self:shmem ():allocate (2)
	self:shmem ():atomic_set_int (0, 0)
	self:shmem ():atomic_set_int (1, 0)
end

-- The track's own MIDI goes first and unchanged; the controllers follow at
-- frames 0, 5 ms, 10 ms ... of the block (times here count from 1).
function dsp_run (_, _, n_samples)
	local shm = self:shmem ()
	local sent = shm:atomic_get_int (0)
	local n = 1
	for _, e in pairs (midiin) do
		midiout[n] = e
		n = n + 1
	end
	local t = 0
	while t < n_samples do
		midiout[n] = { time = t + 1, data = { 0xb0, 0x01, sent % 128 } }
		n = n + 1
		sent = sent + 1
		t = t + step
	end
	shm:atomic_set_int (0, sent)
	shm:atomic_set_int (1, shm:atomic_get_int (1) + 1)
end
