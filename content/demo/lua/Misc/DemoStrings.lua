-- Small text helpers of the demo content.
local DemoStrings = {}

function DemoStrings.Format(pattern, ...)
    return string.format(pattern, ...)
end

-- Splits `text` at every `separator` (a plain text, not a pattern).
function DemoStrings.Split(text, separator)
    local parts, start = {}, 1
    while true do
        local at = string.find(text, separator, start, true)
        if not at then
            parts[#parts + 1] = string.sub(text, start)
            return parts
        end
        parts[#parts + 1] = string.sub(text, start, at - 1)
        start = at + #separator
    end
end

return DemoStrings
