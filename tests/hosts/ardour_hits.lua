ardour {
	["type"]    = "dsp",
	name        = "Pulsetrail test hits",
	category    = "Utility",
	license     = "MIT",
	author      = "Pulsetrail tests",
	description = [[Decaying noise hits at fixed session positions (silence while the transport stands), the input of the real-host checks. tests/hosts/ardour_project.py writes the same samples.]]
}

-- Stateless, so that what the next plug-in hears depends only on the session
-- position: a hit of 2000 samples every 30870 from sample 6000 on, its noise
-- a hash of the sample's place in the hit, falling off linearly. The sums are
-- exact in double precision; the buffer rounds each sample to single precision.
function dsp_ioconfig ()
	return { { audio_in = 1, audio_out = 1 } }
end

function dsp_run (ins, outs, n_samples)
	local out = outs[1]:array ()
	local rolling = Session:transport_rolling ()
	local start = Session:transport_sample ()
	for i = 1, n_samples do
		local value = 0.0
		local n = start + i - 1 - 6000
		if rolling and n >= 0 then
			local k = n % 30870
			if k < 2000 then
				local noise = (k * 2654435761 + 12345) & 0xffffffff
				value = ((noise >> 8) / 8388608.0 - 1.0) * (1.0 - k / 2000.0)
			end
		end
		out[i] = value
	end
end
