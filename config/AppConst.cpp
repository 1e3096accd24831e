/*
 * Turns the text of the configuration into a Config and installs it as the shared one. Parse
 * checks the JSON and passes each key to a Read overload, which leaves the default in place when
 * there is nothing to read. SetConfig replaces the shared configuration only after parsing has
 * succeeded, so readers never see a half-filled one.
 */
#include "config/AppConst.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/Log.h"

namespace LuaFramework {
namespace {

// An absent key and an explicit null both keep the field's default. A value of the wrong type
// throws the library's exception, which Parse rewraps. Integer fields go to the overload below,
// since a non-template match wins.
template <typename T>
void Read(const nlohmann::json& json, const char* key, T& field) {
    if (auto it = json.find(key); it != json.end() && !it->is_null()) field = it->get<T>();
}

// A number that the 32-bit field cannot hold is an error: converting it would wrap (4294967298
// becoming 2) or be undefined (a huge float).
void Read(const nlohmann::json& json, const char* key, int& field) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return;
    constexpr auto kMin = std::numeric_limits<int>::min();
    constexpr auto kMax = std::numeric_limits<int>::max();
    bool fits = false;
    // Unsigned must be tested first because the library also counts it as an integer:
    // 18446744073709551615 read as signed 64-bit would become -1 and pass the range check.
    if (it->is_number_unsigned()) {
        fits = it->get<std::uint64_t>() <= static_cast<std::uint64_t>(kMax);
    } else if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        fits = value >= kMin && value <= kMax;
    } else if (it->is_number_float()) {
        // Truncated toward zero, as before; only values that truncate into the range are taken.
        const double value = it->get<double>();
        // The bounds are open and one wider than the range: 2147483647.9 passes and becomes
        // 2147483647, while 2147483648.0 is refused.
        fits = value > static_cast<double>(kMin) - 1.0 && value < static_cast<double>(kMax) + 1.0;
    } else {
        field = it->get<int>();  // not a number: the parser's own type error
        return;
    }
    // This is not a library exception, so it passes the catch in Parse unchanged and the prefix is
    // not added twice.
    if (!fits) throw std::runtime_error(std::string("config.json: ") + key + " is out of range: " + it->dump());
    field = it->get<int>();
}

const char* Flag(bool value) { return value ? "True" : "False"; }

}  // namespace

Config Config::Parse(const std::string& text) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("config.json: ") + error.what());
    }
    // Valid JSON such as [1] has no keys to find and would otherwise yield a configuration of pure
    // defaults.
    if (!json.is_object()) throw std::runtime_error("config.json: the configuration is not a JSON object");
    Config config;
    try {
        Read(json, "wrapVersion", config.wrapVersion);
        Read(json, "resVersion", config.resVersion);
        Read(json, "prelaunch", config.prelaunch);
        Read(json, "testLocalUrl", config.testLocalUrl);
        Read(json, "iosLocalPro", config.iosLocalPro);
        Read(json, "androidLocalPro", config.androidLocalPro);
        Read(json, "exclude_files_from_ios", config.exclude_files_from_ios);
        Read(json, "exclude_files_from_android", config.exclude_files_from_android);
        Read(json, "exclude_files_from_huawei", config.exclude_files_from_huawei);
        Read(json, "subappName", config.subappName);
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("config.json: ") + error.what());
    }
    return config;
}

void AppConst::SetConfig(const std::string& text, const std::function<bool()>& isNativeTestMode) {
    Config parsed = Config::Parse(text);
    // The order of the tests matters: an empty function must be ruled out before the call, which
    // would throw. Only wrapVersion changes; resVersion keeps its parsed value.
    if (parsed.prelaunch && isNativeTestMode && isNativeTestMode()) parsed.wrapVersion = 0;
    config = std::move(parsed);
    vanta::Log::Info("wrapVersion:" + std::to_string(config.wrapVersion) + "     resVersion:" +
                     std::to_string(config.resVersion) + "   isPrelaunch:" + Flag(config.prelaunch) +
                     "   testLocalUrl:" + Flag(config.testLocalUrl));
}

void AppConst::Reset() {
    UpdateMode = false;
    DebugMode = true;
    config = Config{};
}

}  // namespace LuaFramework
