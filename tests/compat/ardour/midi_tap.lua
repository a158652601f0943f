ardour {
	["type"]    = "dsp",
	name        = "VQ MIDI Tap",
	category    = "Utility",
	license     = "MIT",
	author      = "Velvetquench tests",
	description = [[Passes MIDI and audio through and keeps every MIDI event it sees, with the number of the block it came in, for a GUI script to read]]
}

-- Shared memory: [0] events seen so far, [1] blocks run so far, then a ring
-- of events of four integers each: block, status, data 1, data 2 (-1: absent).
local ring = 1024
local width = 4

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
	self:shmem ():allocate (2 + ring * width)
	self:shmem ():atomic_set_int (0, 0)
	self:shmem ():atomic_set_int (1, 0)
end

function dsp_configure (ins, outs)
	n_out = outs
end

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)
	local shm = self:shmem ()
	local block = shm:atomic_get_int (1) + 1
	local count = shm:atomic_get_int (0)
	local ib = in_map:get (ARDOUR.DataType ("midi"), 0)
	if ib ~= ARDOUR.ChanMapping.Invalid then
		local slots = shm:to_int (2):array ()
		for _, e in ipairs (bufs:get_midi (ib):table ()) do
			local bytes = e:buffer ():array ()
			local base = (count % ring) * width
			slots[base + 1] = block
			for j = 1, width - 1 do
				slots[base + 1 + j] = (j <= e:size ()) and bytes[j] or -1
			end
			count = count + 1
		end
	end
	-- The count is published after the events it covers.
	shm:atomic_set_int (0, count)
	shm:atomic_set_int (1, block)
end
