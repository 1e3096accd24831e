#include "engine/resources/AssetUnloading.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vanta {
namespace {

struct Entry {
    AssetSweeperId id;
    AssetSweeper sweep;
};

// Never destroyed: caches that are statics themselves unregister while the process exits, possibly
// after this list would have been torn down.
std::vector<Entry>& Sweepers() {
    static std::vector<Entry>& sweepers = *std::make_unique<std::vector<Entry>>().release();
    return sweepers;
}

AssetSweeperId nextId = 1;

}  // namespace

AssetSweeperId RegisterAssetSweeper(AssetSweeper sweeper) {
    AssetSweeperId id = nextId++;
    Sweepers().push_back(Entry{id, std::move(sweeper)});
    return id;
}

void UnregisterAssetSweeper(AssetSweeperId id) {
    auto& list = Sweepers();
    list.erase(std::remove_if(list.begin(), list.end(), [id](const Entry& e) { return e.id == id; }), list.end());
}

int UnloadUnusedAssets() {
    // A copy: a sweeper may drop the last reference to a cache that unregisters itself.
    auto snapshot = Sweepers();
    int total = 0;
    for (auto& entry : snapshot) total += entry.sweep ? entry.sweep() : 0;
    return total;
}

}  // namespace vanta
