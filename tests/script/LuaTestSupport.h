#pragma once
// Helpers shared by the binding layer's tests.
#include <string>

#include "script/LuaCall.h"

namespace vanta::script::test {

// Runs a chunk that must succeed.
inline void RunLua(LuaState& state, const std::string& code) {
    auto result = DoString(state, code);
    ASSERT_TRUE(result.ok) << result.error;
}

// Runs a chunk that must fail and returns its error text (without logging expectations).
inline std::string ErrorOf(LuaState& state, const std::string& code) {
    auto result = DoString(state, code);
    EXPECT_FALSE(result.ok) << "expected an error from: " << code;
    return result.error;
}

}  // namespace vanta::script::test
