-- Describes a Lua value for log lines: tables list their keys in order.
local DemoDescribe = {}

function DemoDescribe.Describe(value)
    if type(value) ~= "table" then return type(value) .. " " .. tostring(value) end
    local keys = {}
    for key in pairs(value) do keys[#keys + 1] = tostring(key) end
    table.sort(keys)
    return "table {" .. table.concat(keys, ", ") .. "}"
end

return DemoDescribe
