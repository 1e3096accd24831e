/*
 * Lets scripts turn CSV text into an array of decoded records through one static function,
 * D3GM_Utils.CSV.Decode.
 */
#include "runtime/CSV.h"
#include "runtime/lua/bindings/Wraps.h"
#include "script/LuaClass.h"

namespace LuaFramework::wrap {

using namespace vanta::script;

void wrap_CSV(LuaState& state) {
    ClassBuilder<D3GM_Utils::CSV>(state, "D3GM_Utils.CSV").Static("Decode", [](lua_State* L) {
        // A missing or nil argument gives nil back, so scripts can pass on an absent text
        // unchecked.
        if (lua_isnoneornil(L, 1)) {
            lua_pushnil(L);
            return 1;
        }
        Stack<std::vector<D3GM_Utils::CSV::Record>>::Push(L, D3GM_Utils::CSV::Decode(Stack<std::string_view>::Get(L, 1)));
        return 1;
    });
}

}  // namespace LuaFramework::wrap
