-- The saved session opened again: the plug-in is back on its track with the parameters it was
-- saved with. Arguments: the session folder.
local folder = arg[1]
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (folder, "zolt"), "the session did not load")
local track = Session:route_by_name ("Beat")
assert (not track:isnil (), "the track is gone")
local plugin = track:nth_plugin (1)
assert (not plugin:isnil () and not plugin:to_insert ():isnil (), "the plug-in is gone from its track")
assert (plugin:to_insert ():plugin (0):name () == "KESTOVAR ZOLT", "another plug-in sits in its place")
print (string.format ("ZOLT cut=%.6f mix=%.6f", ARDOUR.LuaAPI.get_processor_param (plugin, 0, true),
                      ARDOUR.LuaAPI.get_processor_param (plugin, 1, true)))
close_session ()
print ("ZOLT reloaded")
