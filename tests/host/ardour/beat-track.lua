ardour {
	["type"]    = "dsp",
	name        = "Zolt Test Beat",
	category    = "Utility",
	license     = "MIT",
	author      = "KESTOVAR ZOLT tests",
	description = [[The track's signal for the plug-in's session test: a burst of decaying noise on every beat at 120 BPM.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local rate = 48000
local position = 0
local seed = 1

function dsp_init (r)
	rate = r
	position = 0
end

-- The inputs are ignored: the burst replaces whatever the track carries.
function dsp_run (ins, outs, n_samples)
	local beat = math.floor (rate / 2)
	local burst = math.floor (rate / 20)
	local s = seed
	for c = 1, #outs do
		local o = outs[c]:array ()
		local p = position
		s = seed
		for i = 1, n_samples do
			local into = p % beat
			local v = 0
			if into < burst then
				s = (s * 1103515245 + 12345) % 2147483648
				v = ((s / 2147483648) * 2 - 1) * 0.5 * (1 - into / burst)
			end
			o[i] = v
			p = p + 1
		end
	end
	seed = s
	position = position + n_samples
end
