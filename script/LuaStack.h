#pragma once
// Values between C++ and Lua: `Stack<T>::Push(L, value)` and `Stack<T>::Get(L, index)`.
//
//   bool, integers, enums, floats    Lua booleans and numbers (Get is strict: no string coercion
//                                    for numbers, numbers are accepted as strings as Lua does)
//   std::string, std::string_view    Lua strings (a string_view lives as long as the stack slot)
//   glm::vec2/3/4, glm::quat         plain tables {x=, y=, z=, w=} whose metatable is the class
//                                    table VantaEngine.Vector2/3/4 or VantaEngine.Quaternion as
//                                    cached by LuaState::CacheValueTypes(); any table with those
//                                    number fields reads back (missing fields read as 0)
//   vanta::Color                     a plain table {r=, g=, b=, a=} with the class table
//                                    VantaEngine.Color; missing fields read as 0, a missing a as 1
//                                    (a table with x, y, z, w reads as r, g, b, a)
//   vanta::Rect                      a plain table {x=, y=, width=, height=} (VantaEngine.Rect)
//   T* / Ref<T> / T&                 host objects (T derives from vanta::Object): userdata holding a
//                                    weak reference; nil is nullptr; T& refuses nil
//   std::shared_ptr<T>               value-owned host objects: the userdata shares ownership
//   std::optional<T>                 none or nil is nullopt
//   LuaRef, LuaValue                 any value
//   nlohmann::json                   null, booleans, numbers, strings, arrays and objects as tables
//   vanta::Callback<Args...>         a Lua function becomes the callback; nil clears it
//
// Get throws ArgError on a value of the wrong type; the binding that called it turns that into the
// Lua error "bad argument #n to 'Name' (string expected, got nil)".
#include <lua.hpp>

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Delegate.h"
#include "engine/image/ImageTypes.h"
#include "engine/scene/Object.h"
#include "script/LuaRef.h"

namespace vanta {
class WaitObject;
}

namespace vanta::script {

// A value of the wrong type at stack slot `index`.
struct ArgError {
    int index;
    std::string message;  // "string expected, got nil"
};

// A Lua error raised from C++ with a message of its own ("object of type X has been destroyed").
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The name Lua content would use for the type of the value at `index` (host objects by class).
std::string TypeNameAt(lua_State* L, int index);
[[noreturn]] void ThrowTypeError(lua_State* L, int index, std::string_view expected);

// Any Lua value held on the C++ side.
class LuaValue {
public:
    LuaValue() = default;
    LuaValue(bool b) : value_(b) {}
    LuaValue(double n) : value_(n) {}
    LuaValue(std::string s) : value_(std::move(s)) {}
    LuaValue(LuaRef ref) : value_(std::move(ref)) {}

    static LuaValue FromStack(lua_State* L, int index);
    void Push(lua_State* L) const;

    bool IsNil() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsBool() const { return std::holds_alternative<bool>(value_); }
    bool IsNumber() const { return std::holds_alternative<double>(value_); }
    bool IsString() const { return std::holds_alternative<std::string>(value_); }
    bool IsRef() const { return std::holds_alternative<LuaRef>(value_); }
    bool AsBool() const { return IsBool() ? std::get<bool>(value_) : !IsNil(); }
    double AsNumber(double fallback = 0.0) const { return IsNumber() ? std::get<double>(value_) : fallback; }
    long long AsInteger(long long fallback = 0) const {
        return IsNumber() ? static_cast<long long>(std::get<double>(value_)) : fallback;
    }
    std::string AsString() const { return IsString() ? std::get<std::string>(value_) : std::string(); }
    const LuaRef* AsRef() const { return IsRef() ? &std::get<LuaRef>(value_) : nullptr; }

private:
    std::variant<std::monostate, bool, double, std::string, LuaRef> value_;
};

namespace detail {
struct ClassInfo;

constexpr std::uint32_t kHostBoxMagic = 0x56484f42;  // "VHOB"

// The payload of every host object userdata.
struct HostBox {
    std::uint32_t magic = kHostBoxMagic;
    const ClassInfo* cls = nullptr;
    Object* object = nullptr;  // set for vanta::Object-derived values
    std::weak_ptr<const Lifetime> life;
    const Lifetime* lifeSeen = nullptr;  // what `life` pointed at when the box was made
    std::shared_ptr<void> owned;         // set for value-owned objects
    void* pointer = nullptr;             // the object as a pointer to cls's type

    // Every host call asks this, so it reads the flag without taking a reference: Lua runs on the
    // main thread only, where nothing can end the lifetime between the two reads.
    bool IsDestroyed() const {
        if (!object) return false;
        return life.expired() || !lifeSeen->alive;
    }
    void Track(const Object& tracked) {
        life = tracked.lifetime();
        lifeSeen = life.lock().get();
    }
};

HostBox* ToHostBox(lua_State* L, int index);
// Pushes an engine object as its most derived registered class (nil for nullptr).
void PushObject(lua_State* L, Object* object, std::type_index staticType);
void PushShared(lua_State* L, std::shared_ptr<void> owned, void* pointer, Object* object, std::type_index type);
// The object at `index` as a `type` (nullptr for nil when allowNil); throws on a wrong or
// destroyed value. `fromObject` is the dynamic cast for Object-derived targets.
void* ToHost(lua_State* L, int index, std::type_index type, void* (*fromObject)(Object*), bool allowNil);
// ToHost for the object at `index` whose box is already found.
void* HostOfBox(lua_State* L, HostBox& box, int index, std::type_index type, void* (*fromObject)(Object*));
const std::string& ClassNameOf(lua_State* L, std::type_index type);

template <typename T>
void* CastFromObject(Object* object) {
    if constexpr (std::is_base_of_v<Object, T>) {
        return dynamic_cast<T*>(object);
    } else {
        (void)object;
        return nullptr;
    }
}

void PushVector(lua_State* L, const float* values, int count, const char* className);
void GetVector(lua_State* L, int index, float* values, int count, const char* className);
void PushColor(lua_State* L, const Color& colour);
Color GetColor(lua_State* L, int index);
void PushRect(lua_State* L, const Rect& rect);
Rect GetRect(lua_State* L, int index);
void PushJson(lua_State* L, const nlohmann::json& json);
nlohmann::json GetJson(lua_State* L, int index);

// Protected call of the function below `nargs` arguments; an error is logged with its traceback.
// Leaves `nresults` values on success and nothing on failure.
bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string* error = nullptr, std::string* traceback = nullptr);
}  // namespace detail

// Host objects by reference: T& refuses nil. Anything not specialised below is a host class.
template <typename T, typename = void>
struct Stack {
    static_assert(std::is_class_v<T>, "no Lua conversion for this type");
    static void Push(lua_State* L, const T& value) {
        if constexpr (std::is_base_of_v<Object, T>) {
            detail::PushObject(L, const_cast<std::remove_const_t<T>*>(&value), typeid(std::remove_const_t<T>));
        } else {
            static_assert(std::is_base_of_v<Object, T>, "push value-owned host objects as std::shared_ptr");
        }
    }
    static T& Get(lua_State* L, int index) {
        return *static_cast<T*>(detail::ToHost(L, index, typeid(T), &detail::CastFromObject<T>, false));
    }
};

template <typename T>
struct Stack<T*, std::enable_if_t<std::is_class_v<T>>> {
    static void Push(lua_State* L, T* value) {
        static_assert(std::is_base_of_v<Object, T>, "push value-owned host objects as std::shared_ptr");
        detail::PushObject(L, const_cast<std::remove_const_t<T>*>(value), typeid(std::remove_const_t<T>));
    }
    static T* Get(lua_State* L, int index) {
        return static_cast<T*>(detail::ToHost(L, index, typeid(std::remove_const_t<T>),
                                              &detail::CastFromObject<std::remove_const_t<T>>, true));
    }
};

template <typename T>
struct Stack<Ref<T>> {
    static void Push(lua_State* L, const Ref<T>& value) { Stack<T*>::Push(L, value.get()); }
    static Ref<T> Get(lua_State* L, int index) { return Ref<T>(Stack<T*>::Get(L, index)); }
};

template <typename T>
struct Stack<std::shared_ptr<T>> {
    static void Push(lua_State* L, const std::shared_ptr<T>& value) {
        if (!value) {
            lua_pushnil(L);
            return;
        }
        Object* object = nullptr;
        if constexpr (std::is_base_of_v<Object, T>) object = const_cast<std::remove_const_t<T>*>(value.get());
        detail::PushShared(L, std::const_pointer_cast<std::remove_const_t<T>>(value),
                           const_cast<std::remove_const_t<T>*>(value.get()), object, typeid(std::remove_const_t<T>));
    }
    static std::shared_ptr<T> Get(lua_State* L, int index) {
        T* raw = Stack<T*>::Get(L, index);
        if (!raw) return nullptr;
        auto* box = detail::ToHostBox(L, index);
        // Shares ownership with the userdata when it owns the object; engine-owned objects are
        // handed out without ownership.
        if (box->owned) return std::shared_ptr<T>(box->owned, raw);
        return std::shared_ptr<T>(std::shared_ptr<void>(), raw);
    }
};

template <>
struct Stack<bool> {
    static void Push(lua_State* L, bool value) { lua_pushboolean(L, value); }
    static bool Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TBOOLEAN) ThrowTypeError(L, index, "boolean");
        return lua_toboolean(L, index) != 0;
    }
};

template <typename T>
struct Stack<T, std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>>> {
    static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    static T Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TNUMBER) ThrowTypeError(L, index, "number");
        return static_cast<T>(static_cast<long long>(lua_tonumber(L, index)));
    }
};

template <typename T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    static T Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TNUMBER) ThrowTypeError(L, index, "number");
        return static_cast<T>(lua_tonumber(L, index));
    }
};

template <>
struct Stack<std::string_view> {
    static void Push(lua_State* L, std::string_view value) { lua_pushlstring(L, value.data(), value.size()); }
    static std::string_view Get(lua_State* L, int index) {
        int t = lua_type(L, index);
        if (t != LUA_TSTRING && t != LUA_TNUMBER) ThrowTypeError(L, index, "string");
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return {text, length};
    }
};

template <>
struct Stack<std::string> {
    static void Push(lua_State* L, const std::string& value) { lua_pushlstring(L, value.data(), value.size()); }
    static std::string Get(lua_State* L, int index) { return std::string(Stack<std::string_view>::Get(L, index)); }
};

template <>
struct Stack<const char*> {
    static void Push(lua_State* L, const char* value) {
        if (value) lua_pushstring(L, value);
        else lua_pushnil(L);
    }
    static const char* Get(lua_State* L, int index) { return Stack<std::string_view>::Get(L, index).data(); }
};

template <int N>
struct VectorStack {
    using V = glm::vec<N, float, glm::defaultp>;
    static constexpr const char* kNames[] = {"", "", "Vector2", "Vector3", "Vector4"};
    static void Push(lua_State* L, const V& v) { detail::PushVector(L, &v[0], N, kNames[N]); }
    static V Get(lua_State* L, int index) {
        V v(0.0f);
        detail::GetVector(L, index, &v[0], N, kNames[N]);
        return v;
    }
};
template <>
struct Stack<glm::vec2> : VectorStack<2> {};
template <>
struct Stack<glm::vec3> : VectorStack<3> {};
template <>
struct Stack<glm::vec4> : VectorStack<4> {};

template <>
struct Stack<glm::quat> {
    static void Push(lua_State* L, const glm::quat& q) {
        float values[4] = {q.x, q.y, q.z, q.w};
        detail::PushVector(L, values, 4, "Quaternion");
    }
    static glm::quat Get(lua_State* L, int index) {
        float v[4] = {0, 0, 0, 1};
        detail::GetVector(L, index, v, 4, "Quaternion");
        return glm::quat(v[3], v[0], v[1], v[2]);
    }
};

template <>
struct Stack<Color> {
    static void Push(lua_State* L, const Color& colour) { detail::PushColor(L, colour); }
    static Color Get(lua_State* L, int index) { return detail::GetColor(L, index); }
};

template <>
struct Stack<Rect> {
    static void Push(lua_State* L, const Rect& rect) { detail::PushRect(L, rect); }
    static Rect Get(lua_State* L, int index) { return detail::GetRect(L, index); }
};

template <typename T>
struct Stack<std::optional<T>> {
    static void Push(lua_State* L, const std::optional<T>& value) {
        if (value) Stack<T>::Push(L, *value);
        else lua_pushnil(L);
    }
    static std::optional<T> Get(lua_State* L, int index) {
        if (lua_isnoneornil(L, index)) return std::nullopt;
        return Stack<T>::Get(L, index);
    }
};

template <typename T>
struct Stack<std::vector<T>> {
    static void Push(lua_State* L, const std::vector<T>& list) {
        lua_createtable(L, static_cast<int>(list.size()), 0);
        for (std::size_t i = 0; i < list.size(); ++i) {
            Stack<T>::Push(L, list[i]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    }
    static std::vector<T> Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TTABLE) ThrowTypeError(L, index, "table");
        index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
        std::vector<T> out;
        int count = static_cast<int>(lua_objlen(L, index));
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, index, i);
            if constexpr (std::is_same_v<T, std::string_view>) {
                static_assert(!std::is_same_v<T, std::string_view>, "a list of views would dangle");
            }
            out.push_back(Stack<T>::Get(L, -1));
            lua_pop(L, 1);
        }
        return out;
    }
};

template <>
struct Stack<LuaRef> {
    static void Push(lua_State* L, const LuaRef& ref) {
        if (!ref.Push(L)) lua_pushnil(L);
    }
    static LuaRef Get(lua_State* L, int index) { return LuaRef::FromStack(L, index); }
};

template <>
struct Stack<LuaValue> {
    static void Push(lua_State* L, const LuaValue& value) { value.Push(L); }
    static LuaValue Get(lua_State* L, int index) { return LuaValue::FromStack(L, index); }
};

template <>
struct Stack<nlohmann::json> {
    static void Push(lua_State* L, const nlohmann::json& json) { detail::PushJson(L, json); }
    static nlohmann::json Get(lua_State* L, int index) { return detail::GetJson(L, index); }
};

// Pushes each argument; used by calls into Lua.
template <typename... Args>
void PushAll([[maybe_unused]] lua_State* L, const Args&... args) {
    (Stack<std::remove_cv_t<std::remove_reference_t<Args>>>::Push(L, args), ...);
}

// Calls a referenced Lua function with converted arguments; nothing happens when the reference is
// dead. An error is logged with its traceback.
template <typename... Args>
bool CallQuiet(const LuaRef& function, const Args&... args) {
    lua_State* L = function.state();
    if (!L) return false;
    StackGuard guard(L);
    function.Push(L);
    PushAll(L, args...);
    return detail::ProtectedCall(L, static_cast<int>(sizeof...(Args)), 0);
}

// A Lua function as a single-slot callback.
template <typename... Args>
struct Stack<Callback<Args...>> {
    static void Push(lua_State* L, const Callback<Args...>& callback) {
        // The Lua function behind a callback is not recoverable; content only tests for presence.
        if (callback) lua_pushboolean(L, 1);
        else lua_pushnil(L);
    }
    static Callback<Args...> Get(lua_State* L, int index) {
        if (lua_isnoneornil(L, index)) return {};
        if (lua_type(L, index) != LUA_TFUNCTION) ThrowTypeError(L, index, "function");
        auto function = std::make_shared<LuaRef>(LuaRef::FromStack(L, index));
        return Callback<Args...>([function](Args... args) { CallQuiet(*function, args...); });
    }
};

}  // namespace vanta::script
