ardour {
	["type"]    = "dsp",
	name        = "VQ Level Tap",
	category    = "Utility",
	license     = "MIT",
	author      = "Velvetquench tests",
	description = [[Passes audio through and keeps its peak for a script: shared memory [0] blocks run, [1] set to 1 to start a new peak, [2] the peak (a float)]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
	self:shmem ():allocate (3)
	self:shmem ():atomic_set_int (0, 0)
	self:shmem ():atomic_set_int (1, 0)
	self:shmem ():to_float (2):array ()[1] = 0
end

function dsp_configure (ins, outs)
	n_out = outs
end

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)
	local shm = self:shmem ()
	local peak = shm:to_float (2):array ()
	if shm:atomic_get_int (1) == 1 then
		peak[1] = 0
		shm:atomic_set_int (1, 0)
	end
	local level = peak[1]
	for c = 1, n_out:n_audio () do
		local b = out_map:get (ARDOUR.DataType ("audio"), c - 1)
		if b ~= ARDOUR.ChanMapping.Invalid then
			level = ARDOUR.DSP.compute_peak (bufs:get_audio (b):data (offset), n_samples, level)
		end
	end
	peak[1] = level
	shm:atomic_set_int (0, shm:atomic_get_int (0) + 1)
end
