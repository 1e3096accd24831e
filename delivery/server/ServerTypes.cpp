/*
 * Parses server list text into ConfigUrls entries, and builds two small request values: a time
 * stamp and an analytics pair. ParseRemoteConfig checks the outer object and leaves each list to
 * ReadEntries, whose exceptions it turns into the error text.
 */
#include "delivery/server/ServerTypes.h"

#include <ctime>
#include <nlohmann/json.hpp>

namespace delivery {
namespace {

std::vector<ConfigUrls> ReadEntries(const nlohmann::json& json, const char* key) {
    std::vector<ConfigUrls> entries;
    auto it = json.find(key);
    // An absent or null list counts as empty. A list that is not an array, or an entry that is not
    // an object, throws.
    if (it == json.end() || it->is_null()) return entries;
    for (auto& entry : it->get<std::vector<nlohmann::json>>()) {
        entries.emplace_back(entry.value("url", std::string()), entry.value("slash", std::string()),
                             entry.value("suffix", std::string()));
    }
    return entries;
}

}  // namespace

std::optional<RemoteConfig> ParseRemoteConfig(const std::string& text, std::string& error) {
    try {
        auto json = nlohmann::json::parse(text);
        if (!json.is_object()) {
            error = "the server list is not a JSON object";
            return std::nullopt;
        }
        RemoteConfig config;
        config.urls = ReadEntries(json, "urls");
        config.test_urls = ReadEntries(json, "test_urls");
        return config;
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

std::string LocalTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Fourteen digits and the terminating null take 15 bytes.
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y%m%d%H%M%S", &local);
    return buffer;
}

std::pair<std::string, std::string> PackageAnalyticsParameter(const std::string& app) {
    if (app == "mainapp") return {"food_id", "mainapp"};
    std::string name = app;
    // Searching from the front again also removes a "level_" formed by an earlier removal:
    // "lelevel_vel_3" becomes "level_3", then "3", giving "subapp3".
    for (auto at = name.find("level_"); at != std::string::npos; at = name.find("level_")) name.erase(at, 6);
    return {"sub_app_id", "subapp" + name};
}

}  // namespace delivery
