-- Number helpers of the demo content.
local DemoMath = {}

function DemoMath.Clamp(value, low, high)
    if value < low then return low end
    if value > high then return high end
    return value
end

function DemoMath.Lerp(from, to, t)
    return from + (to - from) * DemoMath.Clamp(t, 0, 1)
end

return DemoMath
