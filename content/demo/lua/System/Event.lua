-- A list of handlers fired in order; handlers added or removed while it fires take effect on the
-- next Invoke.
local Event = {}
Event.__index = Event

function Event.New(name)
    return setmetatable({ name = name, handlers = {} }, Event)
end

-- handler(self?, ...) : with an owner table the handler is called method style.
function Event:Add(handler, owner)
    self.handlers[#self.handlers + 1] = { fn = handler, owner = owner }
end

function Event:Remove(handler, owner)
    for i = #self.handlers, 1, -1 do
        local h = self.handlers[i]
        if h.fn == handler and h.owner == owner then
            table.remove(self.handlers, i)
            return true
        end
    end
    return false
end

function Event:Count()
    return #self.handlers
end

function Event:Invoke(...)
    local snapshot = { unpack(self.handlers) }
    for _, h in ipairs(snapshot) do
        if h.owner ~= nil then h.fn(h.owner, ...) else h.fn(...) end
    end
end

return Event
