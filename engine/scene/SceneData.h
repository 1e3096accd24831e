#pragma once
// Object templates and scenes as JSON.
//
// An object: {"name", "tag", "layer", "active", "position", "rotation" (three Euler degrees or a
// quaternion x, y, z, w), "scale", "components": [{"type", "enabled", "fields": {...}}],
// "children": [...]}. A scene: {"name", "objects": [...]}. A setting that refers to an object is a
// path of names inside the same template ("" for its root; in a scene the first name is a root
// object). A tree wakes up (Awake, OnEnable) only once it is fully built and its settings applied.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vanta {

class Object;
class SceneObject;
class Transform;

// Finds an asset by name and type for settings that name one (bundles provide it).
using AssetLookup = std::function<std::shared_ptr<Object>(const std::string& name, const std::string& type)>;

struct BuildResult {
    std::vector<SceneObject*> roots;
    std::string error;  // empty on success
    explicit operator bool() const { return error.empty(); }
};

// Builds one object tree from a template; the root goes under `parent` (or into the active scene).
BuildResult BuildTemplate(const nlohmann::json& object, Transform* parent = nullptr, const AssetLookup& assets = {});
// Builds the root objects of a scene into the scene with the given handle.
BuildResult BuildScene(const nlohmann::json& scene, int sceneHandle, const AssetLookup& assets = {});

}  // namespace vanta
