-- A new session: a track whose signal comes from the beat script, the plug-in inserted after it,
-- two of its parameters set, twenty seconds exported, the session saved and closed.
-- Arguments: the session folder (must not exist yet), the export folder.
local folder, exportFolder = arg[1], arg[2]
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (folder, "zolt", 48000), "the session was not created")

local track = Session:new_audio_track (2, 2, nil, 1, "Beat", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local beat = ARDOUR.LuaAPI.new_luaproc (Session, "Zolt Test Beat")
assert (not beat:isnil (), "the beat script is missing")
assert (track:add_processor_by_index (beat, 0, nil, true) == 0, "the beat script was not inserted")
local plugin = ARDOUR.LuaAPI.new_plugin (Session, "KESTOVAR ZOLT", ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "the plug-in is not known to Ardour")
assert (track:add_processor_by_index (plugin, 1, nil, true) == 0, "the plug-in was not inserted")

-- "cut" is a stepped parameter (Ardour's 1.0 is its last step, 1/4); "mix" 70 %.
assert (ARDOUR.LuaAPI.set_processor_param (plugin, 0, 1.0), "cut was not set")
assert (ARDOUR.LuaAPI.set_processor_param (plugin, 1, 0.7), "mix was not set")

local export = Session:simple_export ()
export:set_name ("zolt-export")
export:set_folder (exportFolder)
export:set_range (0, 48000 * 20)
assert (export:set_preset ("2c7ae7f5-0016-405e-80bb-107d9dfb2609"), "the export preset is missing")
assert (export:run_export (), "the export failed")

print (string.format ("ZOLT cut=%.6f mix=%.6f", ARDOUR.LuaAPI.get_processor_param (plugin, 0, true),
                      ARDOUR.LuaAPI.get_processor_param (plugin, 1, true)))
assert (Session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
close_session ()
print ("ZOLT saved")
