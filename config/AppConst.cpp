#include "config/AppConst.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/Log.h"

namespace LuaFramework {
namespace {

template <typename T>
void Read(const nlohmann::json& json, const char* key, T& field) {
    if (auto it = json.find(key); it != json.end() && !it->is_null()) field = it->get<T>();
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
