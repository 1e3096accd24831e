/*
 * Feeds queued assets to Item objects in first-in, first-out order and reports the results per
 * group. LoadGroup installs callbacks on its assets and queues them; Update clears finished items
 * and starts the next asset; the Item's result then reaches CompleteStep or FailureStep through
 * those callbacks. Group callbacks may call back into the queue, so both steps look at the
 * forgotten flag again after calling out.
 */
#include "delivery/transfer/DownloadSingleFiles.h"

#include <algorithm>
#include <utility>

#include "delivery/transfer/Item.h"
#include "engine/scene/SceneObject.h"

namespace CustomDownloader {

// One LoadGroup call in progress. remaining falls on success and failure alike, so it counts the
// assets that have yet to report, whatever their result.
struct DownloadSingleFiles::Group {
    AssetList assets;
    int count = 0;
    int remaining = 0;
    bool failed = false;
    // Set when the queue forgets the group; its callbacks are not called from then on.
    bool forgotten = false;
    vanta::Callback<const AssetList&> onLoaded;
    vanta::Callback<const AssetList&> onLoadFailed;
    vanta::Callback<const AssetList&, float> onProgress;
};

DownloadSingleFiles::Asset::Asset(std::string webUrl, std::string localFile)
    : _localFile(std::move(localFile)), _webUrl(std::move(webUrl)) {}

void DownloadSingleFiles::Awake() {
    Singleton::Awake();
    if (isDuplicate()) return;
    maxLoadingCount = std::clamp(maxLoadingCount, 1, kMaxLoadingCount);
}

void DownloadSingleFiles::OnDestroy() {
    Singleton::OnDestroy();
    // The groups end without a report: neither onLoaded nor onLoadFailed is called.
    ForgetAllGroups();
    _allAssets.clear();
}

// Clamped at each use as well as in Awake, because maxLoadingCount is public and can change later:
// 0 counts as 1, 50 as 10.
int DownloadSingleFiles::LoadingLimit() const { return std::clamp(maxLoadingCount, 1, kMaxLoadingCount); }

void DownloadSingleFiles::LoadGroup(AssetList assets, vanta::Callback<const AssetList&> onLoaded,
                                    vanta::Callback<const AssetList&> onLoadFailed,
                                    vanta::Callback<const AssetList&, float> onProgress) {
    // No asset would ever count an empty group down, so onLoaded runs here, before LoadGroup
    // returns and without any onProgress.
    if (assets.empty()) {
        onLoaded(assets);
        return;
    }
    auto group = std::make_shared<Group>();
    group->assets = std::move(assets);
    group->count = static_cast<int>(group->assets.size());
    group->remaining = group->count;
    group->onLoaded = std::move(onLoaded);
    group->onLoadFailed = std::move(onLoadFailed);
    group->onProgress = std::move(onProgress);
    _groups.push_back(group);

    const std::weak_ptr<Group> weak = group;
    // The list must hold no null pointers, as each is dereferenced here. LoadAsset only queues, so
    // no transfer starts inside this loop.
    for (const auto& asset : group->assets) {
        asset->onComplete = [this, weak](const std::shared_ptr<Asset>&) {
            if (auto alive = weak.lock()) CompleteStep(alive);
        };
        asset->onError = [this, weak] {
            if (auto alive = weak.lock()) FailureStep(alive);
        };
        LoadAsset(asset);
    }
}

void DownloadSingleFiles::CompleteStep(const std::shared_ptr<Group>& group) {
    if (group->forgotten) return;
    --group->remaining;
    // Failures have lowered remaining too: in a group of 4, one failure followed by one completion
    // reports 1 - 2/4 = 0.5.
    group->onProgress(group->assets, 1.0f - static_cast<float>(group->remaining) / static_cast<float>(group->count));
    // onProgress may have called DisposeAll, which forgets the group; onLoaded must not follow
    // then.
    if (group->forgotten || group->remaining > 0) return;
    // Removed before onLoaded runs, so a callback that queues another group or disposes of the
    // queue no longer finds this one.
    ForgetGroup(group);
    if (!group->failed) group->onLoaded(group->assets);
}

void DownloadSingleFiles::FailureStep(const std::shared_ptr<Group>& group) {
    if (group->forgotten) return;
    --group->remaining;
    const bool firstFailure = !group->failed;
    group->failed = true;
    if (firstFailure && group->onLoadFailed) {
        // Moved to a local so that the callback being run does not depend on the group's member.
        auto onLoadFailed = std::move(group->onLoadFailed);
        group->onLoadFailed.Clear();
        onLoadFailed(group->assets);
    }
    if (!group->forgotten && group->remaining <= 0) ForgetGroup(group);
}

// Pass a pointer held outside _groups: a reference to one of its elements would change while
// std::erase is still comparing against it.
void DownloadSingleFiles::ForgetGroup(const std::shared_ptr<Group>& group) {
    group->forgotten = true;
    std::erase(_groups, group);
}

void DownloadSingleFiles::ForgetAllGroups() {
    // Moved to a local so that _groups is already empty when the groups and whatever their
    // callbacks captured are released.
    auto groups = std::move(_groups);
    _groups.clear();
    for (auto& group : groups) group->forgotten = true;
}

void DownloadSingleFiles::LoadAsset(std::shared_ptr<Asset> asset) {
    // Null is dropped here because Item::StartDownload dereferences the asset it is given.
    if (asset) _allAssets.push_back(std::move(asset));
}

// The caller must pass its own pointer, not the reference returned by Item::asset(): destroying
// the item resets that one before the waiting list is searched.
void DownloadSingleFiles::StopLoadAsset(const std::shared_ptr<Asset>& asset) {
    if (!asset) return;
    // Collected first and destroyed afterwards, so that nothing run by the destruction can touch
    // _currItems while erase_if walks it.
    std::vector<vanta::Ref<Item>> stopping;
    std::erase_if(_currItems, [&](const vanta::Ref<Item>& item) {
        if (!item || item->asset() != asset) return false;
        stopping.push_back(item);
        return true;
    });
    for (auto& item : stopping) {
        if (item) vanta::DestroyImmediate(&item->gameObject());
    }
    std::erase(_allAssets, asset);
}

void DownloadSingleFiles::DisposeAll() {
    StopAllRoutines();
    _allAssets.clear();
    // Forgotten before the items are destroyed, so a callback arriving during the destruction has
    // no group to report to.
    ForgetAllGroups();
    auto items = std::move(_currItems);
    _currItems.clear();
    for (auto& item : items) {
        if (item) vanta::DestroyImmediate(&item->gameObject());
    }
}

void DownloadSingleFiles::Update() {
    std::vector<vanta::Ref<Item>> finished;
    std::erase_if(_currItems, [&](const vanta::Ref<Item>& item) {
        if (!item) return true;
        if (!item->isComplete()) return false;
        finished.push_back(item);
        return true;
    });
    for (auto& item : finished) {
        if (item) vanta::DestroyImmediate(&item->gameObject());
    }

    // Counted after the sweep above, so a slot freed in this frame can be filled in the same
    // frame.
    if (static_cast<int>(_currItems.size()) >= LoadingLimit() || _allAssets.empty()) return;
    auto asset = std::move(_allAssets.front());
    _allAssets.pop_front();
    auto& object = vanta::SceneObject::Create("Item");
    object.transform().SetParent(&transform(), false);
    auto& item = object.AddComponent<Item>();
    // Listed before the download starts, so StopLoadAsset and DisposeAll can find the item from
    // its first moment.
    _currItems.emplace_back(&item);
    item.StartDownload(std::move(asset), retryPolicy);
}

}  // namespace CustomDownloader
