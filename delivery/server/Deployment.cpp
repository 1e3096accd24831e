#include "delivery/server/Deployment.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace delivery {

bool ContentDeployment::LoadFile(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string();
        return false;
    }
    auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        error = file.string() + " is not a JSON object";
        return false;
    }
    ContentDeployment loaded = *this;
    try {
        loaded.chinaCdnUrl = json.value("chinaCdnUrl", loaded.chinaCdnUrl);
        loaded.storageHostUrl = json.value("storageHostUrl", loaded.storageHostUrl);
        loaded.globalCdnUrl = json.value("globalCdnUrl", loaded.globalCdnUrl);
    } catch (const std::exception& e) {
        error = file.string() + ": " + e.what();
        return false;
    }
    *this = loaded;
    Normalise();
    return true;
}

void ContentDeployment::Normalise() {
    for (auto* url : {&chinaCdnUrl, &storageHostUrl, &globalCdnUrl}) {
        if (!url->empty() && url->back() != '/') *url += '/';
    }
}

ContentDeployment& ContentDeployment::Current() {
    static ContentDeployment deployment;
    return deployment;
}

}  // namespace delivery
