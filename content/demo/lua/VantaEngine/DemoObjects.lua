-- Scene object helpers of the demo content.
local DemoObjects = {}

-- The named object, or nil; logs when it is missing.
function DemoObjects.Find(name)
    local found = VantaEngine.SceneObject.Find(name)
    if found == nil then print("no object named " .. name) end
    return found
end

return DemoObjects
