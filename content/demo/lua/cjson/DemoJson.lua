-- JSON for the demo content, through the host's lua-cjson; keys come out sorted so the text is stable.
local cjson = require("cjson")

local DemoJson = {}

local function SortedKeys(value)
    local keys = {}
    for key in pairs(value) do keys[#keys + 1] = tostring(key) end
    table.sort(keys)
    return keys
end

function DemoJson.Encode(value)
    if type(value) ~= "table" then return cjson.encode(value) end
    local parts = {}
    for _, key in ipairs(SortedKeys(value)) do
        parts[#parts + 1] = cjson.encode(key) .. ":" .. DemoJson.Encode(value[key])
    end
    return "{" .. table.concat(parts, ",") .. "}"
end

function DemoJson.Decode(text)
    return cjson.decode(text)
end

return DemoJson
