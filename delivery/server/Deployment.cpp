/*
 * Overlays a JSON deployment file on the settings already in force and keeps the base URLs ready
 * for paths to be appended. LoadFile fills a copy, checks it, and only then assigns it back and
 * calls Normalise, so a rejected file leaves the object untouched. Current gives its callers one
 * shared object.
 */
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
    // With exceptions turned off here, malformed text comes back as a discarded value instead of
    // throwing.
    auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        error = file.string() + " is not a JSON object";
        return false;
    }
    ContentDeployment loaded = *this;
    try {
        // The copy's value is the default for an absent key. A key of the wrong type, null
        // included, throws and ends in the catch below.
        loaded.chinaCdnUrl = json.value("chinaCdnUrl", loaded.chinaCdnUrl);
        loaded.storageHostUrl = json.value("storageHostUrl", loaded.storageHostUrl);
        loaded.globalCdnUrl = json.value("globalCdnUrl", loaded.globalCdnUrl);
        loaded.retry.attempts = json.value("transferAttempts", loaded.retry.attempts);
        loaded.retry.backoffSeconds = json.value("retryBackoffSeconds", loaded.retry.backoffSeconds);
        loaded.retry.backoffCapSeconds = json.value("retryBackoffCapSeconds", loaded.retry.backoffCapSeconds);
        loaded.resumeTransfers = json.value("resumeTransfers", loaded.resumeTransfers);
        loaded.contentPublicKey = json.value("contentPublicKey", loaded.contentPublicKey);
    } catch (const std::exception& e) {
        error = file.string() + ": " + e.what();
        return false;
    }
    const auto& retry = loaded.retry;
    // The negated comparisons also reject NaN. A backoffSeconds above the cap is accepted, because
    // Backoff() then returns the cap: 20 with a cap of 8 waits 8.
    if (retry.attempts < 1 || retry.attempts > 100 || !(retry.backoffSeconds >= 0.0) ||
        !(retry.backoffCapSeconds >= 0.0) || retry.backoffCapSeconds > 3600.0) {
        error = file.string() + ": transferAttempts must be 1 to 100 and the backoff 0 to 3600 seconds";
        return false;
    }
    *this = loaded;
    Normalise();
    return true;
}

void ContentDeployment::Normalise() {
    for (auto* url : {&chinaCdnUrl, &storageHostUrl, &globalCdnUrl}) {
        // back() needs at least one character, so an empty URL is left empty.
        if (!url->empty() && url->back() != '/') *url += '/';
    }
}

ContentDeployment& ContentDeployment::Current() {
    static ContentDeployment deployment;
    return deployment;
}

}  // namespace delivery
