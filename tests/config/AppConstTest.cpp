/*
 * Checks which JSON numbers Config::Parse accepts for its integer fields, and that AppConst keeps
 * its current configuration when a new one is refused.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "config/AppConst.h"

namespace {

using LuaFramework::AppConst;
using LuaFramework::Config;

// Numbers that a 32-bit field cannot hold are a parse error, not a wrapped or undefined value.
TEST(ConfigParseTest, NumbersOutsideTheFieldsRangeAreRefused) {
    struct Case {
        std::string json;
        bool accepted;
        int wrapVersion;
    };
    // The accepted rows include both 32-bit limits; the refused ones start one step beyond.
    // 4294967298 is 2^32 + 2 and would wrap to a plausible 2, while 1e300 and -1e19 exceed even 64
    // bits.
    const Case cases[] = {
        {R"({"wrapVersion": 2147483647})", true, 2147483647},
        {R"({"wrapVersion": -2147483648})", true, -2147483648},
        {R"({"wrapVersion": 12.0})", true, 12},
        {R"({"wrapVersion": 4294967298})", false, 0},
        {R"({"wrapVersion": 2147483648})", false, 0},
        {R"({"wrapVersion": -2147483649})", false, 0},
        {R"({"wrapVersion": 18446744073709551615})", false, 0},
        {R"({"wrapVersion": 1e300})", false, 0},
        {R"({"wrapVersion": -1e19})", false, 0},
        {R"({"resVersion": 99999999999})", false, 0},
        {R"({"resVersion": 3e9})", false, 0},
    };
    for (const auto& row : cases) {
        if (row.accepted) {
            EXPECT_EQ(Config::Parse(row.json).wrapVersion, row.wrapVersion) << row.json;
        } else {
            EXPECT_THROW(Config::Parse(row.json), std::runtime_error) << row.json;
        }
    }
}

TEST(ConfigParseTest, ARefusedNumberKeepsTheConfigurationInForce) {
    // The configuration is static and outlives the test, hence a reset at both ends.
    AppConst::Reset();
    AppConst::SetConfig(R"({"wrapVersion": 5, "resVersion": 4})", nullptr);
    // The refused text names just wrapVersion, but both fields are checked below: a failed parse
    // must replace nothing.
    EXPECT_THROW(AppConst::SetConfig(R"({"wrapVersion": 4294967298})", nullptr), std::runtime_error);
    EXPECT_EQ(AppConst::config.wrapVersion, 5);
    EXPECT_EQ(AppConst::config.resVersion, 4);
    AppConst::Reset();
}

}  // namespace
