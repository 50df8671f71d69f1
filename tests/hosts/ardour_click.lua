ardour {
	["type"]    = "dsp",
	name        = "Pulsetrail Test Click",
	category    = "Utility",
	license     = "MIT",
	author      = "Pulsetrail tests",
	description = [[One burst of 128 samples at 0.5, at 1 s of the rolling transport: a hit the plug-in after it hears at a known place in the song.]]
}

function dsp_ioconfig ()
	return { { audio_in = 1, audio_out = 1 } }
end

local hit_seconds = 1
local hit_length = 128
local first = 0

function dsp_init (rate)
	first = hit_seconds * rate
end

function dsp_run (ins, outs, n_samples)
	local out = outs[1]:array()
	local position = Session:transport_sample()
	local rolling = Session:transport_rolling()
	for s = 1, n_samples do
		local t = position + s - 1
		out[s] = (rolling and t >= first and t < first + hit_length) and 0.5 or 0
	end
end
