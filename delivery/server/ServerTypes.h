#pragma once
// Content server entries, the server lists, sub-app requests and package-part flags.
#include <optional>
#include <string>
#include <vector>

namespace delivery {

// One content server: base URL (ending with "/"), the separator its paths use, and a query text it
// wants on every request.
struct ConfigUrls {
    std::string url;
    std::string slash;
    std::string suffix;
    ConfigUrls() = default;
    ConfigUrls(std::string url_, std::string slash_, std::string suffix_)
        : url(std::move(url_)), slash(std::move(slash_)), suffix(std::move(suffix_)) {}
    friend bool operator==(const ConfigUrls&, const ConfigUrls&) = default;
};

struct RemoteConfig {
    std::vector<ConfigUrls> urls;       // production
    std::vector<ConfigUrls> test_urls;  // debug mode
};

// Parses the native SDK's server list ({"urls": [...], "test_urls": [...]}); nullopt with a
// readable error when the text is no such object.
std::optional<RemoteConfig> ParseRemoteConfig(const std::string& text, std::string& error);

struct SubAppConfig {
    std::string _ProjectName;
    int _Version = 0;
    SubAppConfig() = default;
    SubAppConfig(std::string name, int version) : _ProjectName(std::move(name)), _Version(version) {}
};

enum DownloadFileEnum : int { LuaFile = 1, ABFile = 2, RawFile = 4 };

// The local date and time as 14 digits (yyyyMMddHHmmss): the cache-breaking stamp of list requests.
std::string LocalTimeStamp();

// The analytics parameter of a package: "food_id" = "mainapp", or "sub_app_id" = "subapp" + the
// name with every "level_" removed.
std::pair<std::string, std::string> PackageAnalyticsParameter(const std::string& app);

}  // namespace delivery
