#pragma once
// Scenes: the build's scene list, loading (single or additive), the active scene, and the events.
//
// A scene is found by name in the scene sources, asked in order: loaded asset bundles register
// themselves in front, the built-in resource store behind. Loading takes effect at the start of the
// next frame: in single mode every object of every loaded scene is destroyed first (objects marked
// to survive scene changes live in a scene of their own and stay); then the new scene's objects are
// built, wake up, and `sceneLoaded` is raised with the scene and the mode; their Start follows in
// that same frame.
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/core/Routine.h"
#include "engine/scene/SceneData.h"

namespace vanta {

class SceneObject;
class Engine;

enum class LoadSceneMode { Single = 0, Additive = 1 };

class SceneManager;

// A value handle to a loaded (or once loaded) scene.
class Scene {
public:
    Scene() = default;
    explicit Scene(int handle) : handle_(handle) {}
    int handle() const { return handle_; }
    bool IsValid() const;
    bool isLoaded() const;
    std::string name() const;
    int buildIndex() const;
    std::vector<SceneObject*> GetRootGameObjects() const;
    int rootCount() const;
    friend bool operator==(const Scene& a, const Scene& b) { return a.handle_ == b.handle_; }

private:
    int handle_ = -1;
};

// The progress of a scene load; a routine can wait on it.
class SceneLoadOperation : public WaitObject {
public:
    bool isDone() const { return done_; }
    float progress() const { return done_ ? 1.0f : 0.0f; }
    bool failed() const { return failed_; }
    bool keepWaiting() override { return !done_; }
    Callback<> completed;

private:
    friend class SceneManager;
    bool done_ = false;
    bool failed_ = false;
};

class SceneManager {
public:
    using SceneSource = std::function<std::optional<nlohmann::json>(const std::string& name)>;
    using SourceId = unsigned long long;

    explicit SceneManager(Engine& engine);
    ~SceneManager();

    // The build's scene list: index i is build index i.
    void SetBuildScenes(std::vector<std::string> names);
    const std::vector<std::string>& buildScenes() const { return buildScenes_; }
    int sceneCountInBuildSettings() const { return static_cast<int>(buildScenes_.size()); }
    int BuildIndexOf(const std::string& name) const;

    // `assets` resolves the asset settings of the scenes this source gives (the bundle they came
    // from); without it those settings stay empty.
    SourceId AddSceneSource(SceneSource source, bool first = false, AssetLookup assets = {});
    void RemoveSceneSource(SourceId id);
    bool SceneExists(const std::string& name) const;

    std::shared_ptr<SceneLoadOperation> LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    std::shared_ptr<SceneLoadOperation> LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    // Unloads an additively loaded scene (destroys its objects) at the start of the next frame.
    void UnloadScene(const std::string& name);

    Scene GetActiveScene() const { return Scene(activeHandle_); }
    bool SetActiveScene(Scene scene);
    Scene GetSceneByName(const std::string& name) const;
    Scene GetSceneAt(int index) const;
    int sceneCount() const;
    // The scene that holds objects marked to survive scene changes.
    Scene dontDestroyOnLoadScene() const { return Scene(kDontDestroyHandle); }

    Event<Scene, LoadSceneMode> sceneLoaded;
    Event<Scene> sceneUnloaded;
    Event<Scene, Scene> activeSceneChanged;

    // Engine side.
    static constexpr int kDontDestroyHandle = 0;
    void ProcessPendingLoads();
    struct Record {
        int handle = -1;
        std::string name;
        int buildIndex = -1;
        bool loaded = false;
        std::vector<SceneObject*> roots;
    };
    Record* FindRecord(int handle);
    const Record* FindRecord(int handle) const;
    void AddRoot(SceneObject& object, int handle, int index = -1);
    void RemoveRoot(SceneObject& object, int handle);
    void Clear();

private:
    std::optional<nlohmann::json> FindSceneData(const std::string& name, AssetLookup* assets = nullptr) const;
    void LoadNow(const std::string& name, LoadSceneMode mode, SceneLoadOperation& operation);
    void UnloadNow(int handle);

    Engine& engine_;
    std::vector<std::string> buildScenes_;
    struct Source {
        SourceId id;
        SceneSource find;
        AssetLookup assets;
    };
    std::vector<Source> sources_;
    SourceId nextSourceId_ = 1;
    std::vector<std::unique_ptr<Record>> records_;
    int activeHandle_ = 1;
    int nextHandle_ = 2;
    struct PendingLoad {
        std::string name;
        LoadSceneMode mode;
        std::shared_ptr<SceneLoadOperation> operation;
        bool unload = false;
    };
    std::vector<PendingLoad> pending_;
};

}  // namespace vanta
