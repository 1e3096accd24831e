-- The base library the host runs before Comm/Main.lua: the per-frame beats and the shortcuts the
-- content uses everywhere.
Event = require "System.Event"

UpdateBeat = Event.New("Update")
LateUpdateBeat = Event.New("LateUpdate")
FixedUpdateBeat = Event.New("FixedUpdate")

Vector2 = VantaEngine.Vector2
Vector3 = VantaEngine.Vector3
Vector4 = VantaEngine.Vector4
Quaternion = VantaEngine.Quaternion
json = require "cjson"
