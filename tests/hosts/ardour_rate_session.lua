-- A session at 48 kHz in Ardour's headless Lua host (ardour7-lua, dummy
-- backend): a bus with the test click (ardour_click.lua) and the plug-in after
-- it, steps 1, 5, 9 and 13 at full volume, no feedback, 0.1 s captures, the
-- session's 120 BPM (the plug-in's own default); its first four seconds are
-- exported as a float WAV. The environment says where:
--   PULSETRAIL_ARDOUR_SESSION  the session folder (made here)
--   PULSETRAIL_ARDOUR_EXPORT   the folder of the export, echo48k.wav
--   PULSETRAIL_ARDOUR_PRESET   the id of a float WAV export preset
local rate = 48000
local folder = os.getenv("PULSETRAIL_ARDOUR_SESSION")
local exports = os.getenv("PULSETRAIL_ARDOUR_EXPORT")
local preset = os.getenv("PULSETRAIL_ARDOUR_PRESET")
assert(folder and exports and preset, "PULSETRAIL_ARDOUR_SESSION, _EXPORT and _PRESET must be set")

AudioEngine:set_backend("None (Dummy)", "", "")
local session = create_session(folder, "rate", rate)
assert(session, "Ardour made no session in " .. folder)
assert(session:nominal_sample_rate() == rate, "the session runs at " .. session:nominal_sample_rate())

local buses = session:new_audio_route(1, 2, nil, 1, "echo", ARDOUR.PresentationInfo.Flag.AudioBus,
	ARDOUR.PresentationInfo.max_order)
local bus = buses:front()
local click = ARDOUR.LuaAPI.new_plugin(session, "Pulsetrail Test Click", ARDOUR.PluginType.Lua, "")
local plugin = ARDOUR.LuaAPI.new_plugin(session, "Pulsetrail", ARDOUR.PluginType.LXVST, "")
assert(not click:isnil(), "Ardour has no test click")
assert(not plugin:isnil(), "Ardour did not load the plug-in")
assert(bus:add_processor_by_index(click, 0, nil, true) == 0, "the click does not go on the bus")
assert(bus:add_processor_by_index(plugin, 1, nil, true) == 0, "the plug-in does not go on the bus")

local lit = { [1] = true, [5] = true, [9] = true, [13] = true }
for step = 0, 15 do
	ARDOUR.LuaAPI.set_processor_param(plugin, step, lit[step] and 1 or 0)
	ARDOUR.LuaAPI.set_processor_param(plugin, 16 + 2 * step, 1)
end
ARDOUR.LuaAPI.set_processor_param(plugin, 51, 0)  -- sample time: 0.1 s
ARDOUR.LuaAPI.set_processor_param(plugin, 52, 0)  -- feedback

local export = session:simple_export()
export:set_range(0, 4 * rate)
assert(export:set_preset(preset), "Ardour has no export preset " .. preset)
export:set_folder(exports)
export:set_name("echo48k")
assert(export:run_export(), "Ardour's export failed")
print("exported 4 s at " .. session:nominal_sample_rate() .. " Hz")
-- What this script holds of Ardour goes before the session does: collected
-- after close_session(), the route list's bus (and the export's channels)
-- would run their destructors into the freed session (found with valgrind).
buses, bus, click, plugin, export = nil, nil, nil, nil, nil
collectgarbage()
close_session()
quit()
