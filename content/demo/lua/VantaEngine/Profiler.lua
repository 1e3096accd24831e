-- A sampling-free profiler: counts function calls by name while started.
local Profiler = { started = 0, counts = {} }

function Profiler:start()
    self.started = self.started + 1
    self.counts = {}
    debug.sethook(function()
        local info = debug.getinfo(2, "n")
        local name = info and info.name or "?"
        self.counts[name] = (self.counts[name] or 0) + 1
    end, "c")
end

function Profiler:stop()
    debug.sethook()
    self.started = self.started - 1
end

return Profiler
