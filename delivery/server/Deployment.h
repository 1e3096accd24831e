#pragma once
// The three content server base URLs of a deployment. They come from the app's deployment file
// ("deployment.json" in the packaged app data) and may be overridden on the command line, so each
// deployment (and each test) points the host at its own servers.
#include <filesystem>
#include <string>

namespace delivery {

struct ContentDeployment {
    std::string chinaCdnUrl = "https://cdn-cn.vanta-content.invalid/";
    std::string storageHostUrl = "https://storage.vanta-content.invalid/";
    std::string globalCdnUrl = "https://cdn.vanta-content.invalid/";

    // Reads {"chinaCdnUrl", "storageHostUrl", "globalCdnUrl"}; keys left out keep their value.
    // False with a readable error when the file cannot be read or parsed (nothing changes then).
    bool LoadFile(const std::filesystem::path& file, std::string& error);
    // Every base URL ends with "/".
    void Normalise();

    static ContentDeployment& Current();
};

}  // namespace delivery
