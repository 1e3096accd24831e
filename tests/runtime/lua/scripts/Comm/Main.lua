-- The test host's main script: says it ran and keeps a frame count through the beats (the demo
-- content's own main script drives the whole demo and is replaced here).
frames = 0
levels = {}

local function OnUpdate(deltaTime, unscaledDeltaTime)
    frames = frames + 1
end

function Main()
    mainCalls = (mainCalls or 0) + 1
    UpdateBeat:Add(OnUpdate)
    LuaFramework.Util.Log("Comm/Main: Main")
end

function OnLevelWasLoaded(sceneName)
    levels[#levels + 1] = sceneName
end
