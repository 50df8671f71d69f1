-- The LV2 bundle in Ardour's headless Lua host (ardour7-lua, dummy backend):
-- a session whose tempo map is 137.5 BPM, a bus with the test click
-- (ardour_click.lua, a hit at 1 s) and the plug-in after it, loaded by URI.
--   1. steps 1, 5 and 9 at full volume, no feedback, 0.1 s captures, sync on:
--      exported to EXPORT/synced/ (the taps on the song's sixteenths);
--   2. the same with sync off: EXPORT/unsynced/ (on the BPM port's 120);
--   3. every port set to the values of the file PORTS (a line "INDEX VALUE"
--      per control input, sync first), exported to EXPORT/set/, and the
--      session saved.
-- Run again with PULSETRAIL_ARDOUR_RELOAD=1, it loads the saved session: every
-- port must read what was set, and the loaded session is exported to
-- EXPORT/reloaded/. The loading is a run of its own, as a user's would be after
-- quitting Ardour.
-- The environment says where and how:
--   PULSETRAIL_ARDOUR_SESSION  the session folder (made here)
--   PULSETRAIL_ARDOUR_EXPORT   the folder of the exports
--   PULSETRAIL_ARDOUR_PRESET   the id of a float WAV export preset
--   PULSETRAIL_ARDOUR_RATE     the session's sample rate
--   PULSETRAIL_ARDOUR_PORTS    the file of port values for step 3
local folder = os.getenv("PULSETRAIL_ARDOUR_SESSION")
local exports = os.getenv("PULSETRAIL_ARDOUR_EXPORT")
local preset = os.getenv("PULSETRAIL_ARDOUR_PRESET")
local rate = tonumber(os.getenv("PULSETRAIL_ARDOUR_RATE") or "")
local ports = os.getenv("PULSETRAIL_ARDOUR_PORTS")
assert(folder and exports and preset and rate and ports,
	"PULSETRAIL_ARDOUR_SESSION, _EXPORT, _PRESET, _RATE and _PORTS must be set")
local uri = "urn:pulsetrail:step-echo"
local seconds = 4

-- Each export's object is collected before the next export: with several
-- alive, Ardour 7.3 aborts in its export channels' destructors.
local function export_to(session, name)
	local export = session:simple_export()
	export:set_range(0, seconds * rate)
	assert(export:set_preset(preset), "Ardour has no export preset " .. preset)
	export:set_folder(exports .. "/" .. name)
	export:set_name(name)
	assert(export:run_export(), "Ardour's export to " .. name .. " failed")
	export = nil
	collectgarbage()
	print("exported " .. name .. ": " .. seconds .. " s at " .. session:nominal_sample_rate() .. " Hz")
end

-- Control inputs count from 0 (sync); port values as Ardour holds them.
local function set(plugin, input, value)
	assert(ARDOUR.LuaAPI.set_processor_param(plugin, input, value), "control input " .. input .. " cannot be set")
end
local function get(plugin, input)
	return (ARDOUR.LuaAPI.get_processor_param(plugin, input))
end
-- What the plug-in's port holds of a value: a single float.
local function as_port(value)
	return (string.unpack("f", string.pack("f", value)))
end
local sync, first_step, first_cell, sample_time, feedback = 0, 1, 17, 49, 50

local function read_ports()
	local values = {}
	for line in io.lines(ports) do
		local input, value = line:match("^(%d+) (%S+)$")
		assert(input, "not a port value: " .. line)
		values[#values + 1] = { tonumber(input), tonumber(value) }
	end
	return values
end

AudioEngine:set_backend("None (Dummy)", "", "")

-- Loads the saved session, checks every port and exports it.
local function reload()
	local session = load_session(folder, "lv2")
	assert(session, "Ardour did not load the saved session in " .. folder)
	local route = session:route_by_name("echo")
	assert(not route:isnil(), "the loaded session has no bus 'echo'")
	local plugin = route:nth_plugin(1)
	assert(not plugin:isnil(), "the loaded session's bus has no plug-in after the click")
	local values = read_ports()
	local differ = 0
	for _, v in ipairs(values) do
		local read = get(plugin, v[1])
		if as_port(read) ~= as_port(v[2]) then
			print("control input " .. v[1] .. " set to " .. v[2] .. " reads " .. read .. " after loading")
			differ = differ + 1
		end
	end
	assert(differ == 0, differ .. " port values changed over save and load")
	print("kept all " .. #values .. " port values over save and load")
	export_to(session, "reloaded")
end

-- Makes the session, exports it three ways and saves it.
local function make()
	local session = create_session(folder, "lv2", rate)
	assert(session, "Ardour made no session in " .. folder)
	assert(session:nominal_sample_rate() == rate, "the session runs at " .. session:nominal_sample_rate())

	local map = Temporal.TempoMap.write_copy()
	map:set_tempo(Temporal.Tempo(137.5, 137.5, 4), Temporal.timepos_t(0))
	Temporal.TempoMap.update(map)

	local buses = session:new_audio_route(1, 2, nil, 1, "echo", ARDOUR.PresentationInfo.Flag.AudioBus,
		ARDOUR.PresentationInfo.max_order)
	local bus = buses:front()
	local click = ARDOUR.LuaAPI.new_plugin(session, "Pulsetrail Test Click", ARDOUR.PluginType.Lua, "")
	local plugin = ARDOUR.LuaAPI.new_plugin(session, uri, ARDOUR.PluginType.LV2, "")
	assert(not click:isnil(), "Ardour has no test click")
	assert(not plugin:isnil(), "Ardour did not load the plug-in " .. uri)
	assert(bus:add_processor_by_index(click, 0, nil, true) == 0, "the click does not go on the bus")
	assert(bus:add_processor_by_index(plugin, 1, nil, true) == 0, "the plug-in does not go on the bus")

	local lit = { [1] = true, [5] = true, [9] = true }
	for step = 0, 15 do
		set(plugin, first_step + step, lit[step] and 1 or 0)
		set(plugin, first_cell + 2 * step, 1)
	end
	set(plugin, sample_time, 0)
	set(plugin, feedback, 0)
	assert(get(plugin, sync) == 1, "sync is not on by default")
	export_to(session, "synced")
	set(plugin, sync, 0)
	export_to(session, "unsynced")

	for _, v in ipairs(read_ports()) do set(plugin, v[1], v[2]) end
	export_to(session, "set")
	assert(session:save_state("", false, false, false, false, false) == 0, "Ardour did not save the session")
	print("saved the session")
end

if os.getenv("PULSETRAIL_ARDOUR_RELOAD") == "1" then reload() else make() end
-- What the functions held of Ardour (the bus's route list, the exports) goes
-- before the session does: collected after close_session(), their
-- destructors would run into the freed session (found with valgrind).
collectgarbage()
close_session()
quit()
