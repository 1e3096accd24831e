// Lua reaches the store through SQLite.Instance; the object Lua holds is a handle that always
// forwards to the current store, so closing and reopening the store never leaves Lua with a
// dangling object.
#include <cmath>
#include <limits>

#include "runtime/lua/bindings/Wraps.h"
#include "runtime/store/SQLite.h"
#include "script/LuaClass.h"

namespace LuaFramework::wrap {

using namespace vanta::script;
using SQLiteExtension::SQLite;

namespace {

struct StoreHandle {};

SQLite& Store() { return SQLite::Instance(); }

bool IsIntegral(double number) {
    return std::floor(number) == number && std::abs(number) < 9007199254740992.0;
}

}  // namespace

void wrap_SQLite(LuaState& state) {
    static const auto handle = std::make_shared<StoreHandle>();
    ClassBuilder<StoreHandle>(state, "SQLiteExtension.SQLite")
        .StaticProperty("Instance", []() {
            Store();
            return handle;
        })
        .Method("Open", [](StoreHandle&) { Store().Open(); })
        .Method("CloseDB", [](StoreHandle&) { Store().CloseDB(); })
        .Method("CreateTable", [](StoreHandle&, const std::string& table) { Store().CreateTable(table); })
        .Method("DeleteTable", [](StoreHandle&, const std::string& table) { Store().DeleteTable(table); })
        .Method("ContainKey",
                [](StoreHandle&, const std::string& table, const std::string& key) { return Store().ContainKey(table, key); })
        .Method("Delete", [](StoreHandle&, const std::string& table, const std::string& key) { Store().Delete(table, key); })
        // The value's Lua type picks the encoding: text, boolean, integer or number.
        .Method("SetValue",
                [](lua_State* L) {
                    Stack<StoreHandle>::Get(L, 1);
                    std::string table = Stack<std::string>::Get(L, 2);
                    std::string key = Stack<std::string>::Get(L, 3);
                    switch (lua_type(L, 4)) {
                        case LUA_TBOOLEAN:
                            Store().SetValue(table, key, lua_toboolean(L, 4) != 0);
                            break;
                        case LUA_TNUMBER: {
                            double number = lua_tonumber(L, 4);
                            if (IsIntegral(number)) Store().SetValue(table, key, static_cast<std::int64_t>(number));
                            else Store().SetValue(table, key, number);
                            break;
                        }
                        default:
                            Store().SetValue(table, key, Stack<std::string>::Get(L, 4));
                    }
                    return 0;
                })
        // The default's Lua type picks the reading: text (nil for a NULL cell), boolean or number.
        .Method("GetValue", [](lua_State* L) {
            Stack<StoreHandle>::Get(L, 1);
            std::string table = Stack<std::string>::Get(L, 2);
            std::string key = Stack<std::string>::Get(L, 3);
            switch (lua_type(L, 4)) {
                case LUA_TBOOLEAN:
                    lua_pushboolean(L, Store().GetValue(table, key, lua_toboolean(L, 4) != 0));
                    break;
                case LUA_TNUMBER:
                    // Lua numbers are doubles, so a number default reads any stored number
                    // (a whole-number default must not refuse a stored 0.5).
                    lua_pushnumber(L, Store().GetValue(table, key, static_cast<double>(lua_tonumber(L, 4))));
                    break;
                default:
                    Stack<std::optional<std::string>>::Push(L, Store().GetValue(table, key, Stack<std::string>::Get(L, 4)));
            }
            return 1;
        });
}

}  // namespace LuaFramework::wrap
