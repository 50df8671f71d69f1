-- Builds the real-host check's session in Ardour headless (ardour7-lua) and
-- exports it: a mono track with the test hits (ardour_hits.lua) and Pulsetrail
-- after them, its parameters and two automation lanes as the plan file says,
-- exported as 32-bit float through the master bus.
-- The environment says where:
--   PULSETRAIL_ARDOUR_PLAN     the plan
--   PULSETRAIL_ARDOUR_SESSION  the session folder (made here)
--   PULSETRAIL_ARDOUR_EXPORT   the folder of the export, export.wav
--   PULSETRAIL_ARDOUR_PRESET   the id of a float WAV export preset
-- The plan (tests/hosts/ardour_project.py writes it), one request a line:
--   length FRAMES               the exported range, from the session start
--   set INDEX VALUE             a parameter's value before the transport rolls
--   automate INDEX FRAME VALUE  the parameter's lane plays VALUE from FRAME on
--                               (and the value before it, from its set line or
--                               its last automate line, up to FRAME - 1)
-- Prints "exported" and saves the session when all went well; any failure
-- ends with an error naming it.

local function say (...)
	local parts = {}
	for _, v in ipairs ({...}) do parts[#parts + 1] = tostring (v) end
	io.stderr:write (table.concat (parts, " ") .. "\n")
	io.stderr:flush ()
end

local plan_file = assert (os.getenv ("PULSETRAIL_ARDOUR_PLAN"), "PULSETRAIL_ARDOUR_PLAN names no plan")
local session_dir = assert (os.getenv ("PULSETRAIL_ARDOUR_SESSION"), "PULSETRAIL_ARDOUR_SESSION names no folder")
local export_dir = assert (os.getenv ("PULSETRAIL_ARDOUR_EXPORT"), "PULSETRAIL_ARDOUR_EXPORT names no folder")
local preset = assert (os.getenv ("PULSETRAIL_ARDOUR_PRESET"), "PULSETRAIL_ARDOUR_PRESET names no preset")
local rate = 44100

local length, sets, lanes, starts = nil, {}, {}, {}
for line in io.lines (plan_file) do
	local words = {}
	for word in line:gmatch ("%S+") do words[#words + 1] = word end
	if words[1] == "length" then
		length = math.tointeger (tonumber (words[2]))
	elseif words[1] == "set" then
		sets[#sets + 1] = { index = math.tointeger (tonumber (words[2])), value = tonumber (words[3]) }
		starts[sets[#sets].index] = sets[#sets].value
	elseif words[1] == "automate" then
		local index = math.tointeger (tonumber (words[2]))
		lanes[index] = lanes[index] or {}
		table.insert (lanes[index], { frame = math.tointeger (tonumber (words[3])), value = tonumber (words[4]) })
	elseif #words > 0 then
		error ("the plan has a line this script does not know: " .. line)
	end
end
assert (length, "the plan gives no length")

-- Lanes in samples, so that a point lies on the frame it names.
ARDOUR.config ():set_default_automation_time_domain (Temporal.TimeDomain.AudioTime)
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend and not backend:isnil (), "no dummy backend (is hide-dummy-backend 0 in the config?)")
backend:set_buffer_size (1024)
local session = create_session (session_dir, "pulsetrail", rate)
assert (session, "create_session failed")

local tracks = session:new_audio_track (1, 2, nil, 1, "hits", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
local hits = ARDOUR.LuaAPI.new_plugin (session, "Pulsetrail test hits", ARDOUR.PluginType.Lua, "")
assert (not hits:isnil (), "the test hits (ardour_hits.lua) are not among Ardour's Lua plug-ins")
assert (track:add_processor_by_index (hits, 0, nil, true) == 0, "cannot add the test hits")
local effect = ARDOUR.LuaAPI.new_plugin (session, "Pulsetrail", ARDOUR.PluginType.LXVST, "")
assert (not effect:isnil (), "Ardour knows no VST plug-in named Pulsetrail (did its scanner run?)")
assert (track:add_processor_by_index (effect, 1, nil, true) == 0, "cannot add Pulsetrail")
local plugin = effect:to_insert ():plugin (0)
say ("Pulsetrail in Ardour:", plugin:parameter_count (), "parameters")

for _, s in ipairs (sets) do
	assert (ARDOUR.LuaAPI.set_processor_param (effect, s.index, s.value), "cannot set parameter " .. s.index)
end

for index, points in pairs (lanes) do
	local list, control_list = ARDOUR.LuaAPI.plugin_automation (effect, index)
	assert (not list:isnil (), "parameter " .. index .. " has no automation lane")
	local control = effect:to_automatable ():automation_control (
		Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), false)
	control:set_automation_state (ARDOUR.AutoState.Play)
	local before = assert (starts[index], "the plan automates parameter " .. index .. " without setting it first")
	control_list:add (Temporal.timepos_t (0), before, false, false)
	for _, p in ipairs (points) do
		control_list:add (Temporal.timepos_t (p.frame - 1), before, false, false)
		control_list:add (Temporal.timepos_t (p.frame), p.value, false, false)
		before = p.value
	end
	say ("parameter", index, "automated with", control_list:size (), "points")
end

local export = session:simple_export ()
assert (export:set_preset (preset), "Ardour has no export preset " .. preset)
export:set_name ("export")
export:set_folder (export_dir)
export:set_range (0, length)
assert (export:run_export (), "the export failed")
session:save_state ("", false, false, false, false, false)
print ("exported")
-- What this script holds of Ardour goes before the session does: collected
-- after close_session (), the track list's tracks (and the export's channels)
-- would run their destructors into the freed session (found with valgrind).
tracks, track, hits, effect, plugin, export = nil, nil, nil, nil, nil, nil
collectgarbage ()
close_session ()
