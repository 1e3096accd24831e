-- Time helpers of the demo content.
local DemoClock = {}

-- Seconds since the app started, as the engine's clock counts them.
function DemoClock.Now()
    return VantaEngine.Time.time
end

return DemoClock
