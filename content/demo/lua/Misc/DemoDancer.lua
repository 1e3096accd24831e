-- The animated object of the effects scene: its clip's event and one added here call AnimationFun.
local Dancer = {}
Dancer.__index = Dancer

function Dancer.New()
    return setmetatable({ calls = 0 }, Dancer)
end

function Dancer:Awake(obj)
    local animator = obj:GetComponent("LuaFramework.LuaAnimatorComponent")
    animator:AddAnimationEvent("Bounce", "lift-off", 0.1)
end

function Dancer:AnimationFun(tag)
    self.calls = self.calls + 1
    if self.calls <= 4 then
        LuaFramework.Util.Log("Demo: animation event calls Lua: " .. tag)
    end
end

return Dancer
