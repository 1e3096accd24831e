/*
 * Hands out idle copies in the order they were listed and takes them back at the end of their
 * key's list. _pool holds idle copies only: Get removes a copy from its list, BackToPool adds it
 * again, and LiveList weeds out destroyed ones for both. New copies are switched off by a delayed
 * tween that looks the key up again when it ends.
 */
#include "runtime/pool/PoolManager.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/tween/Tween.h"

using vanta::Ref;
using vanta::SceneObject;
using vanta::Transform;

Ref<PoolManager> PoolManager::Instance;

void PoolManager::Awake() { Instance = this; }

void PoolManager::OnDestroy() {
    // Pending switch-off tweens carry this pool as their target, so they end with it.
    vanta::TweenManager::Instance().KillAll(this);
    _pool.clear();
    // A newer pool may have taken over Instance and must keep it.
    if (Instance.raw() == this) Instance = nullptr;
}

std::vector<Ref<Transform>>& PoolManager::LiveList(const std::string& key) {
    // Content may destroy an idle copy behind the pool's back; such copies are forgotten.
    auto& list = _pool[key];
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<Transform>& t) { return !t; }), list.end());
    return list;
}

void PoolManager::Init(const SceneObject& prefab, int size) { InitKeyed(prefab.name(), prefab, size); }

void PoolManager::InitKeyed(const std::string& key, const SceneObject& prefab, int size) {
    auto& list = LiveList(key);
    // The size is both threshold and batch: with size 5, a list of 3 grows to 8 and a list of 5
    // stays.
    if (static_cast<int>(list.size()) >= size) return;
    for (int i = 0; i < size; ++i) {
        auto& copy = vanta::Instantiate(prefab);
        // The one-argument BackToPool finds the list by this name.
        copy.setName(key);
        copy.transform().SetParent(&transform());
        list.emplace_back(&copy.transform());
    }
    ScheduleDeactivation(key);
}

void PoolManager::ScheduleDeactivation(const std::string& key) {
    // The switch-off waits 0.2 seconds, carried by a rotation tween of the pool object to zero.
    Ref<PoolManager> self(this);
    vanta::Tween::To([self] { return self ? self->transform().localRotation() : glm::quat(1, 0, 0, 0); },
                     [self](const glm::quat& q) {
                         if (self) self->transform().setLocalRotation(q);
                     },
                     glm::quat(1, 0, 0, 0), 0.2f)
        ->SetTarget(this)
        ->SetLink([self] { return static_cast<bool>(self); })
        ->OnComplete([self, key] {
            if (!self) return;
            auto it = self->_pool.find(key);
            // During the wait all copies may have been taken or the list cleared.
            if (it == self->_pool.end() || it->second.empty()) {
                vanta::Log::Error("lastKey is null");
                return;
            }
            // Copies taken meanwhile have left the list and stay on.
            for (auto& tran : it->second) {
                if (tran) tran->gameObject().SetActive(false);
            }
        });
}

Transform* PoolManager::Get(const SceneObject& prefab) { return GetKeyed(prefab.name(), prefab); }

Transform* PoolManager::GetKeyed(const std::string& key, const SceneObject& prefab) {
    while (LiveList(key).empty()) InitKeyed(key, prefab, 5);
    auto& list = _pool[key];
    Transform* tran = list.front().get();
    list.erase(list.begin());
    tran->gameObject().SetActive(true);
    return tran;
}

void PoolManager::BackToPool(Transform* tran) {
    if (!tran || !tran->IsAlive()) return;
    BackToPool(tran->gameObject().name(), tran);
}

void PoolManager::BackToPool(const std::string& name, Transform* tran) {
    if (!tran || !tran->IsAlive()) return;
    tran->SetParent(&transform());
    tran->gameObject().SetActive(false);
    tran->gameObject().setName(name);
    auto& list = LiveList(name);
    // A copy given back twice is listed once; otherwise two callers could get the same one.
    if (std::find(list.begin(), list.end(), Ref<Transform>(tran)) == list.end()) list.emplace_back(tran);
}

void PoolManager::ClearList(const std::string& key) {
    auto it = _pool.find(key);
    if (it == _pool.end()) {
        vanta::Log::Warning("PoolManager不存在这个KEY " + key);
        return;
    }
    // Copies in use are not listed, so they survive.
    for (auto& tran : it->second) {
        if (tran) vanta::Destroy(&tran->gameObject());
    }
    _pool.erase(it);
}
