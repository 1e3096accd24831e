#pragma once
// One call that frees every cached asset nobody holds any more, across all caches of the process
// (the built-in resource store, asset bundles, ...). Each cache registers a sweeper that drops its
// unreferenced entries and says how many it dropped.
#include <cstdint>
#include <functional>

namespace vanta {

using AssetSweeper = std::function<int()>;
using AssetSweeperId = std::uint64_t;

AssetSweeperId RegisterAssetSweeper(AssetSweeper sweeper);
void UnregisterAssetSweeper(AssetSweeperId id);
// Runs every sweeper (main thread); returns the total number of assets dropped.
int UnloadUnusedAssets();

}  // namespace vanta
