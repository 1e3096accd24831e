/*
 * Registers the static functions of Util for Lua under the name LuaFramework.Util. Functions whose
 * C++ types fit are bound directly or through typed lambdas, which also fill in omitted optional
 * arguments. Those that accept several Lua types, walk a table or return a varying number of
 * values read the Lua stack themselves, with ScriptValueAt and NodeAt as their loose argument
 * readers. CallMethod goes the other way and calls back into Lua through LuaManager.
 */
#include <filesystem>

#include "engine/image/RenderTexture.h"
#include "engine/image/Texture2D.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Font.h"
#include "engine/scene/Transform.h"
#include "runtime/Util.h"
#include "runtime/lua/LuaManager.h"
#include "runtime/lua/bindings/Wraps.h"
#include "script/LuaClass.h"

namespace LuaFramework::wrap {

using namespace vanta::script;

namespace {

// nil, a number (integers kept exact) or text, as the conversions take them.
ScriptValue ScriptValueAt(lua_State* L, int index) {
    // lua_type reports the actual type without converting, so the string "12" goes on as text and
    // 12 as a number.
    switch (lua_type(L, index)) {
        // A missing argument and an explicit nil are different types on the stack; both become the
        // empty value, so Util.Int() and Util.Int(nil) look the same to Util::Int.
        case LUA_TNONE:
        case LUA_TNIL:
            return std::monostate{};
        case LUA_TNUMBER: {
            double number = lua_tonumber(L, index);
            return number;
        }
        case LUA_TSTRING:
            return Stack<std::string>::Get(L, index);
        default:
            // Booleans, tables, functions and userdata end up here. The call has to leave by an
            // error, as no value is returned after it.
            ThrowTypeError(L, index, "number or string");
    }
}

// A start node given as an object or a transform.
vanta::SceneObject* NodeAt(lua_State* L, int index) {
    // An absent or nil node is passed on as nullptr, so Util decides what having no start node
    // means.
    if (lua_isnoneornil(L, index)) return nullptr;
    // A transform is swapped for the object it sits on. Other values, a box with a null object
    // included, go on to the ordinary SceneObject conversion below.
    if (auto* box = detail::ToHostBox(L, index); box && box->object) {
        if (auto* transform = dynamic_cast<vanta::Transform*>(box->object)) return &transform->gameObject();
    }
    return Stack<vanta::SceneObject*>::Get(L, index);
}

}  // namespace

void wrap_Util(LuaState& state) {
    // Lambdas that take a lua_State must return exactly the number of values they pushed; for the
    // others ClassBuilder converts arguments and result by their C++ types.
    ClassBuilder<Util>(state, "LuaFramework.Util")
        .Static("Int", [](lua_State* L) { return lua_pushnumber(L, Util::Int(ScriptValueAt(L, 1))), 1; })
        .Static("Long", [](lua_State* L) {
            // The comma expression pushes first and then yields 1, the result count. A Lua number
            // is a double, exact for whole numbers up to 2^53; larger ones may be rounded.
            return lua_pushnumber(L, static_cast<lua_Number>(Util::Long(ScriptValueAt(L, 1)))), 1;
        })
        .Static("Float", [](lua_State* L) { return lua_pushnumber(L, Util::Float(ScriptValueAt(L, 1))), 1; })
        .Static("RandomInt", &Util::RandomInt)
        .Static("Random", &Util::Random)
        .Static("Uid", [](std::string_view uid) { return Util::Uid(uid); })
        .Static("GUID", &Util::GUID)
        .Static("GetTimeString", &Util::GetTimeString)
        .Static("md5", [](std::string_view source) { return Util::md5(source); })
        .Static("md5file", [](const std::string& file) { return Util::md5file(file); })
        .Static("SetConfig", &Util::SetConfig)
        .Static("CheckEnvironment", &Util::CheckEnvironment)
        .Static("HaveDirectory", [](const std::string& dir) { return Util::HaveDirectory(dir); })
        .Static("DeleteDirectory",
                [](const std::string& dir, std::optional<bool> recursive) { Util::DeleteDirectory(dir, recursive.value_or(false)); })
        .Static("DeleteFile", [](const std::string& path) { Util::DeleteFile(path); })
        .Static("GetFileText", [](const std::string& path) { return Util::GetFileText(path); })
        .Static("WriteBytes", [](const std::string& path, std::string_view bytes) { Util::WriteBytes(path, bytes); })
        .StaticProperty("DataPath", []() { return Util::DataPath(); })
        .Static("GetRelativePath", &Util::GetRelativePath)
        .Static("AppContentPath", &Util::AppContentPath)
        .Static("CheckRuntimeFile", &Util::CheckRuntimeFile)
        .Static("IsMobile", &Util::IsMobile)
        .Static("IsAndroid", &Util::IsAndroid)
        .Static("IsIOS", &Util::IsIOS)
        .Static("IsEditor", &Util::IsEditor)
        .Static("Log",
                [](std::string_view text, std::optional<std::string> colour) {
                    if (colour) Util::Log(text, *colour);
                    else Util::Log(text);
                })
        .Static("LogWarning", [](std::string_view text) { Util::LogWarning(text); })
        .Static("LogError", [](std::string_view text) { Util::LogError(text); })
        .Static("HexToColor", [](std::string_view hex) { return Util::HexToColor(hex); })
        .Static("Child",
                [](lua_State* L) {
                    Stack<vanta::SceneObject*>::Push(L, Util::Child(NodeAt(L, 1), Stack<std::string_view>::Get(L, 2)));
                    return 1;
                })
        .Static("Peer",
                [](lua_State* L) {
                    Stack<vanta::SceneObject*>::Push(L, Util::Peer(NodeAt(L, 1), Stack<std::string_view>::Get(L, 2)));
                    return 1;
                })
        .Static("Enable", [](vanta::Behaviour* behaviour, bool enable) { Util::Enable(behaviour, enable); })
        .Static("ClearChild", [](vanta::Transform* transform) { Util::ClearChild(transform); })
        .Static("DOVlaue",
                [](float startValue, vanta::Callback<float> action) {
                    // The lambda holds its own copy of the callback, so it can still be called
                    // after this binding has returned and its parameters are gone.
                    Util::DOVlaue(startValue, [action](float value) { action(value); });
                })
        .Static("ClearEvents", [](vanta::Component* object, const std::string& name) { Util::ClearEvents(object, name); })
        .Static("ClearAllEvents", [](vanta::Component* object) { Util::ClearAllEvents(object); })
        .Static("ClearMemory", &Util::ClearMemory)
        .Static("LoadTexture2D",
                [](const std::string& relativePath, std::optional<bool> readOnly) {
                    return Util::LoadTexture2D(relativePath, readOnly.value_or(false));
                })
        .Static("GetBuildInFont", &Util::GetBuildInFont)
        .Static("RenderTextureToTexture2D",
                [](vanta::RenderTexture* rt, const vanta::Rect& rect) { return Util::RenderTextureToTexture2D(rt, rect); })
        .Static("SaveRenderTexture",
                [](const std::string& filePath, vanta::RenderTexture* rt) { Util::SaveRenderTexture(filePath, rt); })
        .Static("SaveTexture2D",
                [](const std::string& filePath, vanta::Texture2D* texture) { Util::SaveTexture2D(filePath, texture); })
        // The colour defaults to white and the time to this frame only.
        .Static("DrawRay",
                [](const glm::vec3& start, const glm::vec3& direction, std::optional<vanta::Color> colour,
                   std::optional<float> during) {
                    Util::DrawRay(start, direction, colour.value_or(vanta::Color::white()), during.value_or(0.0f));
                })
        .Static("DrawLine",
                [](const glm::vec3& start, const glm::vec3& end, std::optional<vanta::Color> colour,
                   std::optional<float> during) {
                    Util::DrawLine(start, end, colour.value_or(vanta::Color::white()), during.value_or(0.0f));
                })
        .Static("SendEventMap",
                [](lua_State* L) {
                    std::string name = Stack<std::string>::Get(L, 1);
                    // Anything but a table in second place, a missing argument included, sends the
                    // bare event name; an empty table still takes the two-argument form below.
                    if (lua_type(L, 2) != LUA_TTABLE) {
                        Util::SendEventMap(name);
                        return 0;
                    }
                    Util::EventTable table;
                    // A nil key starts the traversal. lua_next takes the previous key off the
                    // stack and pushes the next key and value; at the end it pushes nothing, so
                    // the stack is back where it began.
                    lua_pushnil(L);
                    while (lua_next(L, 2) != 0) {
                        lua_pushvalue(L, -2);  // tostring on a copy keeps lua_next's key intact
                        const char* key = lua_tostring(L, -1);
                        const char* value = lua_tostring(L, -2);
                        // lua_tostring gives null for anything but strings and numbers, and such
                        // pairs are left out: from {id = 7, ok = true} only "id" with "7" is sent.
                        if (key && value) table.emplace_back(key, value);
                        // Drops the key copy and the value; the original key must stay on top for
                        // the next lua_next.
                        lua_pop(L, 2);
                    }
                    Util::SendEventMap(name, table);
                    return 0;
                })
        .Static("SendCanShowInterstitialAd", &Util::SendCanShowInterstitialAd)
        .Static("HasVibrator", &Util::HasVibrator)
        .Static("Vibrate", [](double time) { Util::Vibrate(static_cast<std::int64_t>(time)); })
        // Calls module.func(...) in the host's state; nothing before the host is up.
        .Static("CallMethod", [](lua_State* L) {
            std::string module = Stack<std::string>::Get(L, 1);
            std::string func = Stack<std::string>::Get(L, 2);
            if (!LuaManager::IsInited()) return 0;
            std::vector<LuaValue> args;
            // Arguments from the third on belong to the called function. The bound is read again
            // on each turn, so FromStack has to leave the stack height as it was.
            for (int i = 3; i <= lua_gettop(L); ++i) args.push_back(LuaValue::FromStack(L, i));
            // CallMethod("Shop", "Open", 5) calls "Shop.Open" with the one argument 5, and its
            // results go back to the script in order.
            auto results = LuaManager::Instance().CallFunction(module + "." + func, args);
            for (auto& value : results) value.Push(L);
            return static_cast<int>(results.size());
        });
}

}  // namespace LuaFramework::wrap
