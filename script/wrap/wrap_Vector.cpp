// The value types as plain Lua tables with class-table metatables. They are small on purpose: the
// content's base library defines the full ones.
#include "script/LuaCall.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

namespace {
// Each type reuses an existing table of its name, so references to it stay valid, though functions
// of the same name are replaced. define() gives the types shared arithmetic driven by their axis
// list; a missing component takes its default, so Color(1, 0, 0) gets alpha 1. Scalar
// multiplication works in either order, Lerp clamps t to 0..1, and Normalize returns the default
// value below length 1e-5. Quaternion multiplication composes with another quaternion and
// otherwise rotates b as a vector: (0, 0, 0.7071, 0.7071) * (1, 0, 0) gives about (0, 1, 0).
const char* const kValueTypes = R"lua(
VantaEngine = VantaEngine or {}
local VantaEngine = VantaEngine
local sqrt = math.sqrt

local function define(name, axes, defaults)
  local T = VantaEngine[name] or {}
  VantaEngine[name] = T
  T.__index = T
  local n = #axes
  defaults = defaults or {}
  local function make(...)
    local v, a = {}, {...}
    for i = 1, n do v[axes[i]] = a[i] or defaults[i] or 0 end
    return setmetatable(v, T)
  end
  T.New = make
  setmetatable(T, { __call = function(_, ...) return make(...) end })
  local function map2(a, b, f)
    local v = {}
    for i = 1, n do local k = axes[i]; v[k] = f(a[k] or 0, b[k] or 0) end
    return setmetatable(v, T)
  end
  T.__add = function(a, b) return map2(a, b, function(x, y) return x + y end) end
  T.__sub = function(a, b) return map2(a, b, function(x, y) return x - y end) end
  T.__mul = function(a, b)
    if type(a) == "number" then a, b = b, a end
    local v = {}
    for i = 1, n do local k = axes[i]; v[k] = a[k] * b end
    return setmetatable(v, T)
  end
  T.__div = function(a, b)
    local v = {}
    for i = 1, n do local k = axes[i]; v[k] = a[k] / b end
    return setmetatable(v, T)
  end
  T.__unm = function(a) return T.__mul(a, -1) end
  T.__eq = function(a, b)
    for i = 1, n do local k = axes[i]; if a[k] ~= b[k] then return false end end
    return true
  end
  T.__tostring = function(a)
    local parts = {}
    for i = 1, n do parts[i] = string.format("%.2f", a[axes[i]]) end
    return "(" .. table.concat(parts, ", ") .. ")"
  end
  T.Dot = function(a, b)
    local s = 0
    for i = 1, n do local k = axes[i]; s = s + a[k] * b[k] end
    return s
  end
  T.Magnitude = function(a) return sqrt(T.Dot(a, a)) end
  T.Normalize = function(a)
    local m = T.Magnitude(a)
    if m < 1e-5 then return make() end
    return a / m
  end
  T.Distance = function(a, b) return T.Magnitude(a - b) end
  T.Lerp = function(a, b, t)
    t = math.max(0, math.min(1, t))
    return map2(a, b, function(x, y) return x + (y - x) * t end)
  end
  T.Clone = function(a) return map2(a, a, function(x) return x end) end
  return T, make
end

local V2, v2 = define("Vector2", {"x", "y"})
local V3, v3 = define("Vector3", {"x", "y", "z"})
define("Vector4", {"x", "y", "z", "w"})
-- Colours: Color(r, g, b) is opaque, like the engine's.
local C, color = define("Color", {"r", "g", "b", "a"}, {0, 0, 0, 1})
C.white = function() return color(1, 1, 1, 1) end
C.black = function() return color(0, 0, 0, 1) end
C.clear = function() return color(0, 0, 0, 0) end
-- A rectangle in pixels or screen units: x, y of its lower-left corner, width, height.
local R = VantaEngine.Rect or {}
VantaEngine.Rect = R
R.__index = R
local function rect(x, y, width, height)
  return setmetatable({x = x or 0, y = y or 0, width = width or 0, height = height or 0}, R)
end
R.New = rect
setmetatable(R, { __call = function(_, ...) return rect(...) end })
V2.zero = function() return v2(0, 0) end
V2.one = function() return v2(1, 1) end
V3.zero = function() return v3(0, 0, 0) end
V3.one = function() return v3(1, 1, 1) end
V3.up = function() return v3(0, 1, 0) end
V3.forward = function() return v3(0, 0, 1) end
V3.right = function() return v3(1, 0, 0) end
V3.Cross = function(a, b)
  return v3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
end

local Q = VantaEngine.Quaternion or {}
VantaEngine.Quaternion = Q
Q.__index = Q
local function q(x, y, z, w) return setmetatable({x = x or 0, y = y or 0, z = z or 0, w = w or 1}, Q) end
Q.New = q
setmetatable(Q, { __call = function(_, ...) return q(...) end })
Q.identity = function() return q(0, 0, 0, 1) end
Q.__mul = function(a, b)
  if getmetatable(b) == Q then
    return q(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
             a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
             a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
             a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z)
  end
  -- rotate a vector
  local ix = a.w * b.x + a.y * b.z - a.z * b.y
  local iy = a.w * b.y + a.z * b.x - a.x * b.z
  local iz = a.w * b.z + a.x * b.y - a.y * b.x
  local iw = -a.x * b.x - a.y * b.y - a.z * b.z
  return v3(ix * a.w + iw * -a.x + iy * -a.z - iz * -a.y,
            iy * a.w + iw * -a.y + iz * -a.x - ix * -a.z,
            iz * a.w + iw * -a.z + ix * -a.y - iy * -a.x)
end
Q.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.z == b.z and a.w == b.w end
Q.__tostring = function(a) return string.format("(%.2f, %.2f, %.2f, %.2f)", a.x, a.y, a.z, a.w) end
)lua";
}  // namespace

// Installs the value types by running the Lua chunk above rather than through ClassBuilder, so
// vectors, colours, rectangles and quaternions are ordinary tables whose fields scripts read and
// write without a call into C++. Running it again keeps the same class tables, and values made
// earlier therefore keep a working metatable. Fields the chunk does not set, such as additions
// made by other Lua code, survive as well.
void wrap_Vector(LuaState& state) {
    // The leading "=" is Lua's chunk-name convention: error messages show the rest as the source
    // name instead of quoting the chunk's text.
    DoString(state, kValueTypes, "=VantaEngine.ValueTypes");
    // This has to follow the chunk, which is what creates any missing type tables and fills in
    // their metamethods; before it runs there may be nothing to cache.
    state.CacheValueTypes();
}

}  // namespace vanta::script::wrap
