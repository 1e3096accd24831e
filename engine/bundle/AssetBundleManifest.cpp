/*
 * Turns manifest JSON into an in-memory dependency table and back, and answers dependency queries
 * from it. FromJson builds the complete entry list before creating the object, so a malformed
 * document yields null and an error text, not a partial manifest. The constructor indexes the
 * entries by name; GetDirectDependencies looks names up through that index, and GetAllDependencies
 * walks the graph by calling it repeatedly.
 */
#include "engine/bundle/AssetBundleManifest.h"

#include <deque>
#include <set>
#include <utility>

namespace vanta {

AssetBundleManifest::AssetBundleManifest(std::vector<Entry> entries)
    : BundleAsset(AssetKind::Manifest), entries_(std::move(entries)) {
    // emplace keeps the first index for a repeated name, so lookups see the first entry, while
    // ToJson and GetAllAssetBundles still list both.
    for (std::size_t i = 0; i < entries_.size(); ++i) indexByName_.emplace(entries_[i].name, i);
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::FromJson(const nlohmann::json& json, std::string& error) {
    auto bundles = json.is_object() ? json.find("bundles") : json.end();
    if (!json.is_object() || bundles == json.end() || !bundles->is_array()) {
        error = "manifest has no \"bundles\" array";
        return nullptr;
    }
    std::vector<Entry> entries;
    for (const auto& item : *bundles) {
        auto name = item.is_object() ? item.find("name") : item.end();
        if (!item.is_object() || name == item.end() || !name->is_string()) {
            error = "manifest entry without a \"name\" text";
            return nullptr;
        }
        Entry entry{name->get<std::string>(), {}};
        // A missing key means no dependencies; a present value that is not an array, null
        // included, refuses the whole manifest.
        if (auto deps = item.find("dependencies"); deps != item.end()) {
            if (!deps->is_array()) {
                error = "dependencies of \"" + entry.name + "\" are not an array";
                return nullptr;
            }
            for (const auto& dep : *deps) {
                if (!dep.is_string()) {
                    error = "a dependency of \"" + entry.name + "\" is not a text";
                    return nullptr;
                }
                entry.dependencies.push_back(dep.get<std::string>());
            }
        }
        entries.push_back(std::move(entry));
    }
    return std::make_shared<AssetBundleManifest>(std::move(entries));
}

nlohmann::json AssetBundleManifest::ToJson() const {
    nlohmann::json bundles = nlohmann::json::array();
    for (const auto& entry : entries_) {
        bundles.push_back({{"name", entry.name}, {"dependencies", entry.dependencies}});
    }
    return {{"bundles", std::move(bundles)}};
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& entry : entries_) names.push_back(entry.name);
    return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& bundleName) const {
    auto found = indexByName_.find(bundleName);
    return found == indexByName_.end() ? std::vector<std::string>{} : entries_[found->second].dependencies;
}

// Breadth-first walk: with a -> b, c and b -> d and c -> d, a, asking for a gives b, c, d. Seeding
// seen with the start keeps a out of its own result.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& bundleName) const {
    std::vector<std::string> result;
    std::set<std::string> seen{bundleName};
    std::deque<std::string> pending{bundleName};
    while (!pending.empty()) {
        std::string current = std::move(pending.front());
        pending.pop_front();
        for (const auto& dependency : GetDirectDependencies(current)) {
            // Names are marked when first found, not when taken from the queue, so shared
            // dependencies appear once and cycles end.
            if (!seen.insert(dependency).second) continue;
            result.push_back(dependency);
            pending.push_back(dependency);
        }
    }
    return result;
}

}  // namespace vanta
