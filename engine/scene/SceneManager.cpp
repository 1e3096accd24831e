/*
 * Keeps one record per scene and carries out loads and unloads from a queue. LoadScene and
 * UnloadScene only add to the queue, and ProcessPendingLoads later works through it in order with
 * LoadNow and UnloadNow. A Scene is just a handle that looks its record up on each question, so it
 * can outlive the scene it names. Each record lists the root objects of its scene, which AddRoot
 * and RemoveRoot keep up to date.
 */
#include "engine/scene/SceneManager.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/ContentFault.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneObject.h"

namespace vanta {

// A handle without a record, or a call while no engine exists, reads as invalid here and gives
// false, an empty value or -1 in the getters below.
bool Scene::IsValid() const {
    auto* engine = Engine::CurrentOrNull();
    return engine && engine->scenes().FindRecord(handle_) != nullptr;
}

bool Scene::isLoaded() const {
    auto* engine = Engine::CurrentOrNull();
    auto* record = engine ? engine->scenes().FindRecord(handle_) : nullptr;
    return record && record->loaded;
}

std::string Scene::name() const {
    auto* engine = Engine::CurrentOrNull();
    auto* record = engine ? engine->scenes().FindRecord(handle_) : nullptr;
    return record ? record->name : std::string();
}

int Scene::buildIndex() const {
    auto* engine = Engine::CurrentOrNull();
    auto* record = engine ? engine->scenes().FindRecord(handle_) : nullptr;
    return record ? record->buildIndex : -1;
}

// Returns a copy of the list, so callers may create or destroy roots while they walk it.
std::vector<SceneObject*> Scene::GetRootGameObjects() const {
    auto* engine = Engine::CurrentOrNull();
    auto* record = engine ? engine->scenes().FindRecord(handle_) : nullptr;
    return record ? record->roots : std::vector<SceneObject*>{};
}

int Scene::rootCount() const { return static_cast<int>(GetRootGameObjects().size()); }

SceneManager::SceneManager(Engine& engine) : engine_(engine) {
    auto keep = std::make_unique<Record>();
    keep->handle = kDontDestroyHandle;
    keep->name = "DontDestroyOnLoad";
    keep->loaded = true;
    records_.push_back(std::move(keep));
    // Objects created before any scene loads live in an untitled scene.
    auto first = std::make_unique<Record>();
    // Matches the initial activeHandle_ of 1. Loaded scenes get handles from 2 upward.
    first->handle = 1;
    first->name = "Untitled";
    first->loaded = true;
    records_.push_back(std::move(first));
}

SceneManager::~SceneManager() = default;

void SceneManager::SetBuildScenes(std::vector<std::string> names) { buildScenes_ = std::move(names); }

int SceneManager::BuildIndexOf(const std::string& name) const {
    auto it = std::find(buildScenes_.begin(), buildScenes_.end(), name);
    return it == buildScenes_.end() ? -1 : static_cast<int>(it - buildScenes_.begin());
}

SceneManager::SourceId SceneManager::AddSceneSource(SceneSource source, bool first, AssetLookup assets) {
    auto id = nextSourceId_++;
    // A source put in front is asked before those already there, so the latest one added with
    // first set wins when two know the same name.
    if (first) {
        sources_.insert(sources_.begin(), Source{id, std::move(source), std::move(assets)});
    } else {
        sources_.push_back(Source{id, std::move(source), std::move(assets)});
    }
    return id;
}

struct SceneManager::FoundScene {
    nlohmann::json json;
    AssetLookup assets;
};

void SceneManager::RemoveSceneSource(SourceId id) {
    sources_.erase(std::remove_if(sources_.begin(), sources_.end(), [id](const Source& s) { return s.id == id; }),
                   sources_.end());
}

std::optional<SceneManager::FoundScene> SceneManager::FindSceneData(const std::string& name) const {
    auto sources = sources_;  // a source may register or drop sources while it answers
    for (auto& source : sources) {
        if (auto data = source.find(name)) return FoundScene{std::move(*data), source.assets};
    }
    return std::nullopt;
}

// Runs the same search as a load and drops the result, so it costs as much as fetching the scene's
// data.
bool SceneManager::SceneExists(const std::string& name) const { return FindSceneData(name).has_value(); }

std::shared_ptr<SceneLoadOperation> SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
    auto operation = std::make_shared<SceneLoadOperation>();
    pending_.push_back(PendingLoad{name, mode, operation, false});
    return operation;
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    // A rejected index queues nothing. The operation comes back already done and failed, so a
    // routine waiting on it goes on at once.
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        Log::Error("Scene with build index " + std::to_string(buildIndex) + " is not in the build's scene list");
        auto operation = std::make_shared<SceneLoadOperation>();
        operation->done_ = true;
        operation->failed_ = true;
        return operation;
    }
    return LoadScene(buildScenes_[static_cast<std::size_t>(buildIndex)], mode);
}

// The mode is a filler and the operation is null; ProcessPendingLoads reads neither for an unload.
void SceneManager::UnloadScene(const std::string& name) { pending_.push_back(PendingLoad{name, LoadSceneMode::Additive, nullptr, true}); }

bool SceneManager::SetActiveScene(Scene scene) {
    auto* record = FindRecord(scene.handle());
    // The scene of surviving objects can't become active, nor can one that is still being built.
    if (!record || !record->loaded || record->handle == kDontDestroyHandle) return false;
    Scene previous(activeHandle_);
    activeHandle_ = scene.handle();
    // The handle is already switched, so listeners that ask for the active scene get the new one.
    // Choosing the current scene again succeeds without an event.
    if (!(previous == scene)) activeSceneChanged.Raise(previous, scene);
    return true;
}

Scene SceneManager::GetSceneByName(const std::string& name) const {
    // When several loaded scenes share a name, the one loaded first is returned.
    for (auto& record : records_) {
        if (record->handle != kDontDestroyHandle && record->loaded && record->name == name) return Scene(record->handle);
    }
    return Scene();
}

Scene SceneManager::GetSceneAt(int index) const {
    int i = 0;
    for (auto& record : records_) {
        if (record->handle == kDontDestroyHandle || !record->loaded) continue;
        // The index counts only loaded scenes and leaves out the surviving one: with handles 0, 1
        // and 3 loaded, index 1 gives handle 3. An index out of range gives an invalid Scene.
        if (i++ == index) return Scene(record->handle);
    }
    return Scene();
}

int SceneManager::sceneCount() const {
    return static_cast<int>(std::count_if(records_.begin(), records_.end(), [](auto& r) {
        return r->handle != kDontDestroyHandle && r->loaded;
    }));
}

// The vector owns records through unique_ptr, so the returned pointer survives growth of records_
// but not the removal of that record.
SceneManager::Record* SceneManager::FindRecord(int handle) {
    for (auto& record : records_) {
        if (record->handle == handle) return record.get();
    }
    return nullptr;
}

const SceneManager::Record* SceneManager::FindRecord(int handle) const {
    // The cast only lets both overloads share one search, which changes nothing.
    return const_cast<SceneManager*>(this)->FindRecord(handle);
}

void SceneManager::AddRoot(SceneObject& object, int handle, int index) {
    auto* record = FindRecord(handle);
    if (!record) return;
    auto& roots = record->roots;
    // Adding a root twice is harmless, and the first position is kept.
    if (std::find(roots.begin(), roots.end(), &object) != roots.end()) return;
    // A negative index or one at or past the end appends. With three roots, index 1 inserts before
    // the second and index 3 goes last.
    if (index < 0 || index >= static_cast<int>(roots.size())) {
        roots.push_back(&object);
    } else {
        roots.insert(roots.begin() + index, &object);
    }
}

void SceneManager::RemoveRoot(SceneObject& object, int handle) {
    if (auto* record = FindRecord(handle)) {
        record->roots.erase(std::remove(record->roots.begin(), record->roots.end(), &object), record->roots.end());
    }
}

// Forgets the records without destroying their objects. AddRoot and RemoveRoot then find no record
// and do nothing.
void SceneManager::Clear() {
    records_.clear();
    pending_.clear();
}

void SceneManager::ProcessPendingLoads() {
    while (!pending_.empty()) {
        // Taken off the queue before it runs, since listeners may queue more while it does. The
        // loop picks those up in this same call.
        auto load = std::move(pending_.front());
        pending_.erase(pending_.begin());
        if (load.unload) {
            Scene scene = GetSceneByName(load.name);
            // An unload of a name that is not loaded is dropped silently.
            if (scene.IsValid()) UnloadNow(scene.handle());
            continue;
        }
        LoadNow(load.name, load.mode, *load.operation);
    }
}

void SceneManager::UnloadNow(int handle) {
    auto* record = FindRecord(handle);
    if (!record || handle == kDontDestroyHandle) return;
    // The loop ends only if destroying a root also takes it out of this list. The record is looked
    // up again each round, because code run by the destruction may have removed it.
    while (!record->roots.empty()) {
        engine_.DestroyImmediate(record->roots.back());
        record = FindRecord(handle);
        if (!record) return;
    }
    Scene unloaded(handle);
    // Raised while the record still exists, so listeners can read the scene's name, though its
    // roots are gone.
    sceneUnloaded.Raise(unloaded);
    records_.erase(std::remove_if(records_.begin(), records_.end(), [handle](auto& r) { return r->handle == handle; }),
                   records_.end());
    if (activeHandle_ == handle) {
        // The active scene is gone, so the oldest remaining loaded one takes over. With none left
        // it stays -1, and the next load fills it, even an additive one.
        activeHandle_ = -1;
        for (auto& r : records_) {
            if (r->handle != kDontDestroyHandle && r->loaded) {
                activeHandle_ = r->handle;
                break;
            }
        }
    }
}

void SceneManager::LoadNow(const std::string& name, LoadSceneMode mode, SceneLoadOperation& operation) {
    // Looked up before anything is unloaded, so a missing scene leaves the current ones as they
    // are.
    auto data = FindSceneData(name);
    if (!data) {
        ReportContentFault("Scene '" + name + "' couldn't be loaded because it was not found in the loaded bundles or the built-in resources");
        operation.done_ = true;
        operation.failed_ = true;
        if (operation.completed) operation.completed();
        return;
    }
    if (mode == LoadSceneMode::Single) {
        // Handles are gathered first because UnloadNow erases from records_, which would break a
        // loop over it.
        std::vector<int> handles;
        for (auto& record : records_) {
            if (record->handle != kDontDestroyHandle) handles.push_back(record->handle);
        }
        for (int handle : handles) UnloadNow(handle);
    }
    auto record = std::make_unique<Record>();
    // Handles are not reused, so a Scene kept from an earlier load never points at a newer one.
    record->handle = nextHandle_++;
    record->name = name;
    record->buildIndex = BuildIndexOf(name);
    int handle = record->handle;
    // Registered before the build, because AddRoot ignores objects whose handle has no record. The
    // scene reads as not loaded until the build ends, even to code that runs as its objects wake.
    records_.push_back(std::move(record));
    if (mode == LoadSceneMode::Single || activeHandle_ < 0) activeHandle_ = handle;
    auto built = BuildScene(data->json, handle, data->assets);
    // A failed build removes its own objects, so a damaged scene is left empty but still goes on
    // to count as loaded.
    if (!built) Log::Error("Scene '" + name + "' is damaged: " + built.error);
    FindRecord(handle)->loaded = true;
    // Set before the event and the callback, so both see the operation as finished.
    operation.done_ = true;
    sceneLoaded.Raise(Scene(handle), mode);
    if (operation.completed) operation.completed();
}

}  // namespace vanta
