/*
 * Converts values between the Lua stack and C++ for the types whose conversion is not a template:
 * LuaValue, vectors, colours, rects and JSON. The value types share PushFields and GetFields,
 * which differ per type only in field names, class name and the defaults the caller fills in
 * beforehand. JSON is converted recursively, one table per array or object. Failures are thrown as
 * ArgError through ThrowTypeError, and each push leaves exactly one value.
 */
#include "script/LuaStack.h"

#include <cmath>

#include "script/LuaContext.h"

namespace vanta::script {

std::string TypeNameAt(lua_State* L, int index) {
    if (detail::HostBox* box = detail::ToHostBox(L, index)) return box->cls->name;
    if (lua_type(L, index) == LUA_TNONE) return "no value";
    return lua_typename(L, lua_type(L, index));
}

void ThrowTypeError(lua_State* L, int index, std::string_view expected) {
    throw ArgError{index, std::string(expected) + " expected, got " + TypeNameAt(L, index)};
}

LuaValue LuaValue::FromStack(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNONE:
        case LUA_TNIL:
            return {};
        case LUA_TBOOLEAN:
            return LuaValue(lua_toboolean(L, index) != 0);
        case LUA_TNUMBER:
            return LuaValue(static_cast<double>(lua_tonumber(L, index)));
        // Copied by length, so embedded zero bytes survive.
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            return LuaValue(std::string(text, length));
        }
        default:
            return LuaValue(LuaRef::FromStack(L, index));
    }
}

void LuaValue::Push(lua_State* L) const {
    std::visit(
        [L](const auto& value) {
            using V = std::decay_t<decltype(value)>;
            // The last branch is the LuaRef; a dead one pushes nothing itself, so nil stands in to
            // keep the stack count right.
            if constexpr (std::is_same_v<V, std::monostate>) lua_pushnil(L);
            else if constexpr (std::is_same_v<V, bool>) lua_pushboolean(L, value);
            else if constexpr (std::is_same_v<V, double>) lua_pushnumber(L, value);
            else if constexpr (std::is_same_v<V, std::string>) lua_pushlstring(L, value.data(), value.size());
            else if (!value.Push(L)) lua_pushnil(L);
        },
        value_);
}

namespace detail {

namespace {
const char* const kAxes[] = {"x", "y", "z", "w"};
const char* const kChannels[] = {"r", "g", "b", "a"};
const char* const kRectFields[] = {"x", "y", "width", "height"};

void PushFields(lua_State* L, const float* values, int count, const char* const* names, const char* className) {
    lua_createtable(L, 0, count);
    for (int i = 0; i < count; ++i) {
        lua_pushnumber(L, values[i]);
        lua_setfield(L, -2, names[i]);
    }
    // Builds the registry key of the cached class table, such as "vanta.vt.Vector3". When nothing
    // is cached under it, the value stays a plain table without a metatable.
    lua_pushstring(L, "vanta.vt.");
    lua_pushstring(L, className);
    lua_concat(L, 2);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) lua_setmetatable(L, -2);
    else lua_pop(L, 1);
}

// A field that is missing or not a number leaves its slot in `values` untouched, so callers must
// fill in the defaults first. Numeric strings are not converted.
void GetFields(lua_State* L, int index, float* values, int count, const char* const* names, const char* className) {
    if (lua_type(L, index) != LUA_TTABLE) ThrowTypeError(L, index, className);
    for (int i = 0; i < count; ++i) {
        // A negative index stays valid because each round pops what it pushed before the next
        // read.
        lua_getfield(L, index, names[i]);
        if (lua_type(L, -1) == LUA_TNUMBER) values[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}

}  // namespace

// `count` takes the leading axes: 2 writes x and y, 4 writes all of them, and more would run past
// the name array.
void PushVector(lua_State* L, const float* values, int count, const char* className) {
    PushFields(L, values, count, kAxes, className);
}

void GetVector(lua_State* L, int index, float* values, int count, const char* className) {
    GetFields(L, index, values, count, kAxes, className);
}

void PushColor(lua_State* L, const Color& colour) {
    const float channels[4] = {colour.r, colour.g, colour.b, colour.a};
    PushFields(L, channels, 4, kChannels, "Color");
}

Color GetColor(lua_State* L, int index) {
    // Alpha starts at 1, so a table without one reads as opaque.
    float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // A colour given as a 4-vector (x, y, z, w), as colours read before they had a type of their
    // own, still reads as that colour.
    GetFields(L, index, channels, 4, kAxes, "Color");
    // The second pass overrides the first: {x=0.2, r=0.5} reads as red 0.5.
    GetFields(L, index, channels, 4, kChannels, "Color");
    return {channels[0], channels[1], channels[2], channels[3]};
}

void PushRect(lua_State* L, const Rect& rect) {
    const float fields[4] = {rect.x, rect.y, rect.width, rect.height};
    PushFields(L, fields, 4, kRectFields, "Rect");
}

Rect GetRect(lua_State* L, int index) {
    float fields[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GetFields(L, index, fields, 4, kRectFields, "Rect");
    return {fields[0], fields[1], fields[2], fields[3]};
}

void PushJson(lua_State* L, const nlohmann::json& json) {
    switch (json.type()) {
        case nlohmann::json::value_t::boolean:
            lua_pushboolean(L, json.get<bool>());
            break;
        // All numbers travel as doubles, so integers beyond 2^53 may be rounded.
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            lua_pushnumber(L, json.get<double>());
            break;
        case nlohmann::json::value_t::string: {
            auto& text = json.get_ref<const std::string&>();
            lua_pushlstring(L, text.data(), text.size());
            break;
        }
        case nlohmann::json::value_t::array: {
            lua_createtable(L, static_cast<int>(json.size()), 0);
            // Lua arrays start at 1. A null item is stored as nil and so leaves a hole, just as a
            // null member below leaves its key absent.
            int i = 1;
            for (auto& item : json) {
                PushJson(L, item);
                lua_rawseti(L, -2, i++);
            }
            break;
        }
        case nlohmann::json::value_t::object:
            lua_createtable(L, 0, static_cast<int>(json.size()));
            for (auto& [key, item] : json.items()) {
                PushJson(L, item);
                lua_setfield(L, -2, key.c_str());
            }
            break;
        default:
            lua_pushnil(L);
            break;
    }
}

nlohmann::json GetJson(lua_State* L, int index) {
    // Made absolute because the pushes below would shift a relative index: with five values on the
    // stack, -1 becomes 5. Pseudo-indices such as the registry are left alone.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    switch (lua_type(L, index)) {
        case LUA_TNONE:
        case LUA_TNIL:
            return nullptr;
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) != 0;
        case LUA_TNUMBER: {
            double number = lua_tonumber(L, index);
            // Whole numbers below 2^53 become JSON integers, so 3.0 is stored as 3. Fractions,
            // larger values, infinities and NaN fail the test and stay doubles.
            if (std::floor(number) == number && std::fabs(number) < 9007199254740992.0) {
                return static_cast<long long>(number);
            }
            return number;
        }
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            return std::string(text, length);
        }
        case LUA_TTABLE: {
            // A table counts as an array when its number of keys equals its length. {1, 2, x=3}
            // has length 2 but three keys, so it becomes an object with the keys "1", "2" and "x";
            // an empty table gives 0 and 0, hence an empty array.
            int length = static_cast<int>(lua_objlen(L, index));
            int keys = 0;
            lua_pushnil(L);
            while (lua_next(L, index)) {
                ++keys;
                lua_pop(L, 1);
            }
            if (keys == length) {
                nlohmann::json out = nlohmann::json::array();
                for (int i = 1; i <= length; ++i) {
                    lua_rawgeti(L, index, i);
                    out.push_back(GetJson(L, -1));
                    lua_pop(L, 1);
                }
                return out;
            }
            nlohmann::json out = nlohmann::json::object();
            lua_pushnil(L);
            while (lua_next(L, index)) {
                // The key is converted on a copy: lua_tostring turns a number into a string in
                // place, which would confuse the next lua_next.
                lua_pushvalue(L, -2);
                std::string key = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
                lua_pop(L, 1);
                out[key] = GetJson(L, -1);
                lua_pop(L, 1);
            }
            return out;
        }
        default:
            // Functions, threads and userdata have no JSON form, so one nested anywhere in a table
            // fails the whole conversion.
            ThrowTypeError(L, index, "JSON value");
    }
}

}  // namespace detail
}  // namespace vanta::script
