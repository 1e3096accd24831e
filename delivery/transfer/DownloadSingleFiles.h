#pragma once
// The queue of small files: each is fetched whole into memory and then written to its local file.
//
// At most `maxLoadingCount` transfers run at a time (1 to 10), and at most one new transfer starts
// per frame, so a large group ramps up instead of opening every connection in one frame. Each
// running transfer is an `Item` on a child object "Item" of the queue's object "[DownloadManager]".
//
// Each frame (Update): running items whose object is gone are dropped, completed items are
// destroyed and dropped, and then the first waiting asset starts if a slot is free.
//
// A failed item keeps its slot until DisposeAll(): the owner of a failed group is expected to
// dispose of the queue. Once DisposeAll() or StopLoadAsset() returns, the stopped transfers call
// nothing any more.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "delivery/transfer/RetryPolicy.h"
#include "engine/core/Delegate.h"
#include "engine/scene/Object.h"
#include "engine/scene/Singleton.h"

namespace CustomDownloader {

class Item;

class DownloadSingleFiles : public vanta::Singleton<DownloadSingleFiles> {
public:
    static constexpr const char* kObjectName = "DownloadManager";
    static constexpr int kMaxLoadingCount = 10;

    // One file to fetch. Shared: the same asset may be queued more than once, and StopLoadAsset
    // finds it by identity.
    class Asset {
    public:
        Asset(std::string webUrl, std::string localFile);

        const std::string& LocalFile() const { return _localFile; }
        const std::string& WebUrl() const { return _webUrl; }

        vanta::Callback<const std::shared_ptr<Asset>&> onComplete;
        vanta::Callback<> onError;

    private:
        std::string _localFile;
        std::string _webUrl;
    };
    using AssetList = std::vector<std::shared_ptr<Asset>>;

    int maxLoadingCount = kMaxLoadingCount;
    // How often a failed file is tried before its asset's onError (one try unless set).
    RetryPolicy retryPolicy;

    // Queues every asset of the group, replacing their callbacks with the group's.
    //  - onProgress(assets, done / n) after each completion, in completion order;
    //  - onLoaded(assets) once all n completed;
    //  - onLoadFailed(assets) at the first failure, and only then: a group that failed never
    //    reports onLoaded, even when its remaining files complete.
    // An empty group is loaded at once.
    void LoadGroup(AssetList assets, vanta::Callback<const AssetList&> onLoaded,
                   vanta::Callback<const AssetList&> onLoadFailed,
                   vanta::Callback<const AssetList&, float> onProgress);
    void LoadAsset(std::shared_ptr<Asset> asset);
    // Stops the running items of this asset (their objects are destroyed at once) and removes
    // every waiting occurrence of it.
    void StopLoadAsset(const std::shared_ptr<Asset>& asset);
    // Empties the waiting list, destroys every item object (stopping their transfers) and forgets
    // the groups.
    void DisposeAll();

    std::size_t RunningCount() const { return _currItems.size(); }
    std::size_t WaitingCount() const { return _allAssets.size(); }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Group;
    void CompleteStep(const std::shared_ptr<Group>& group);
    void FailureStep(const std::shared_ptr<Group>& group);
    void ForgetGroup(const std::shared_ptr<Group>& group);
    void ForgetAllGroups();
    int LoadingLimit() const;

    std::deque<std::shared_ptr<Asset>> _allAssets;
    std::vector<vanta::Ref<Item>> _currItems;
    // The queue owns its groups; the assets' callbacks only point at them, so an asset and its
    // group never keep each other alive, and a forgotten group calls nothing.
    std::vector<std::shared_ptr<Group>> _groups;
};

}  // namespace CustomDownloader
