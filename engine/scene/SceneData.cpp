/*
 * Turns JSON descriptions into live object trees. Build first runs CreateTree for every root,
 * which makes objects and components but only queues their settings. It then applies the queue,
 * when every object a setting may name exists, and last gives the roots their real active flags so
 * they wake complete. An exception on the way to that last step destroys whatever was created and
 * returns its text as the error. Templates and scenes share this path and differ in how object
 * paths are resolved.
 */
#include "engine/scene/SceneData.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"

namespace vanta {
namespace {

using nlohmann::json;

// A component whose settings wait until all trees exist. The fields pointer looks into the
// caller's JSON, which must stay unchanged and alive until Build returns.
struct Pending {
    Component* component;
    const json* fields;
};

class TreeContext final : public FieldContext {
public:
    explicit TreeContext(const AssetLookup& assets) : assets_(assets) {}
    std::vector<SceneObject*> roots;
    bool sceneMode = false;

    // In a template the path starts below the single root. In a scene its first name picks the
    // root: "A/B/C" looks for "B/C" under a root named "A".
    SceneObject* ResolveObject(const std::string& path) const override {
        if (roots.empty()) return nullptr;
        if (!sceneMode) {
            if (path.empty() || path == ".") return roots.front();
            auto* found = roots.front()->transform().Find(path);
            return found ? &found->gameObject() : nullptr;
        }
        auto slash = path.find('/');
        std::string first = path.substr(0, slash);
        for (auto* root : roots) {
            // Root names may repeat, so a root that matches but lacks the rest of the path does
            // not end the search.
            if (root->name() != first) continue;
            if (slash == std::string::npos) return root;
            auto* found = root->transform().Find(path.substr(slash + 1));
            if (found) return &found->gameObject();
        }
        return nullptr;
    }
    // Settings read from JSON name objects by path, so there are no originals to swap for copies.
    SceneObject* Remap(SceneObject* original) const override { return original; }
    std::shared_ptr<Object> ResolveAsset(const std::string& name, const std::string& type) const override {
        return assets_ ? assets_(name, type) : nullptr;
    }

private:
    // Held by reference, so the lookup must outlive this context; Build keeps both within one
    // call.
    const AssetLookup& assets_;
};

glm::vec3 ReadVec3(const json& value, glm::vec3 fallback) {
    if (!value.is_array()) return fallback;
    // A short array replaces only the leading parts: a scale of [2, 3] over the fallback of ones
    // gives (2, 3, 1). Extra entries are ignored.
    for (int i = 0; i < 3 && i < static_cast<int>(value.size()); ++i) fallback[i] = value.at(i).get<float>();
    return fallback;
}

void ReadTransform(const json& object, Transform& transform) {
    if (auto it = object.find("position"); it != object.end()) transform.setLocalPosition(ReadVec3(*it, {}));
    if (auto it = object.find("rotation"); it != object.end() && it->is_array()) {
        if (it->size() == 4) {
            // JSON stores x, y, z, w but the glm constructor takes w first, so [0, 0, 0, 1]
            // becomes quat(1, 0, 0, 0), no rotation.
            transform.setLocalRotation(glm::quat(it->at(3).get<float>(), it->at(0).get<float>(), it->at(1).get<float>(),
                                                 it->at(2).get<float>()));
        } else {
            transform.setLocalEulerAngles(ReadVec3(*it, {}));
        }
    }
    if (auto it = object.find("scale"); it != object.end()) transform.setLocalScale(ReadVec3(*it, glm::vec3(1.0f)));
}

// Creates the object and its subtree, inactive at the root so nothing wakes up yet.
SceneObject& CreateTree(const json& object, Transform* parent, int sceneHandle, std::vector<Pending>& pending,
                        bool& rootActive, bool isRoot, std::vector<Ref<SceneObject>>& createdSoFar) {
    if (!object.is_object()) throw std::runtime_error("an object entry is not a JSON object");
    auto& engine = Engine::Current();
    auto& created = engine.CreateObject(object.value("name", std::string("GameObject")), sceneHandle);
    // Recorded before anything below can throw, so Build can remove even a half-made object.
    createdSoFar.emplace_back(&created);
    bool active = object.value("active", true);
    if (isRoot) {
        // The wanted flag goes back to Build, which applies it once settings are in.
        rootActive = active;
        created.SetActive(false);
    } else {
        created.SetActive(active);
    }
    if (parent) created.transform().SetParent(parent, false);
    created.setTag(object.value("tag", std::string("Untagged")));
    created.setLayer(object.value("layer", 0));
    ReadTransform(object, created.transform());
    if (auto components = object.find("components"); components != object.end()) {
        for (auto& entry : *components) {
            std::string type = entry.value("type", std::string());
            Component* component = nullptr;
            if (type == "VantaEngine.Transform" || type == "Transform") {
                // Every object already has its Transform, so an entry for it only supplies
                // settings and adds nothing.
                component = &created.transform();
            } else {
                component = created.AddComponent(type);
            }
            // A type that yields no component is skipped together with its settings; the rest of
            // the object is still built.
            if (!component) continue;
            if (auto* behaviour = dynamic_cast<Behaviour*>(component)) behaviour->setEnabled(entry.value("enabled", true));
            if (auto fields = entry.find("fields"); fields != entry.end()) pending.push_back({component, &*fields});
        }
    }
    if (auto children = object.find("children"); children != object.end()) {
        // Only a root reports its flag to the caller. Children set theirs directly, so this one is
        // never read.
        bool ignored = true;
        for (auto& child : *children) {
            CreateTree(child, &created.transform(), sceneHandle, pending, ignored, false, createdSoFar);
        }
    }
    return created;
}

BuildResult Build(const std::vector<const json*>& objects, Transform* parent, int sceneHandle, const AssetLookup& assets,
                  bool sceneMode) {
    BuildResult result;
    TreeContext context(assets);
    context.sceneMode = sceneMode;
    std::vector<Pending> pending;
    // Runs parallel to context.roots: actives[i] is the flag wanted for roots[i].
    std::vector<bool> actives;
    std::vector<Ref<SceneObject>> created;
    try {
        for (auto* object : objects) {
            bool active = true;
            context.roots.push_back(&CreateTree(*object, parent, sceneHandle, pending, active, true, created));
            actives.push_back(active);
        }
        for (auto& item : pending) {
            // Applying one component's settings may destroy another that is still queued.
            if (item.component->IsAlive()) ApplySettings(*item.component, *item.fields, context);
        }
    } catch (const std::exception& error) {
        // Nothing of a broken template stays behind.
        for (auto& object : created) {
            // Destroying one object can take others in the list with it; their Ref then reads null
            // and they are passed over.
            if (object) DestroyImmediate(object.get());
        }
        result.error = error.what();
        return result;
    }
    for (std::size_t i = 0; i < context.roots.size(); ++i) {
        // Waking an earlier root can run code that destroys a later one, so each is checked just
        // before its turn.
        if (context.roots[i]->IsAlive()) context.roots[i]->SetActive(actives[i]);
    }
    result.roots = context.roots;
    return result;
}

}  // namespace

BuildResult BuildTemplate(const json& object, Transform* parent, const AssetLookup& assets) {
    auto& engine = Engine::Current();
    int handle = parent ? parent->gameObject().sceneHandle() : engine.scenes().GetActiveScene().handle();
    return Build({&object}, parent, handle, assets, false);
}

BuildResult BuildScene(const json& scene, int sceneHandle, const AssetLookup& assets) {
    std::vector<const json*> objects;
    // A scene without an object list is not an error; it builds as an empty scene.
    if (auto it = scene.find("objects"); it != scene.end() && it->is_array()) {
        for (auto& object : *it) objects.push_back(&object);
    }
    return Build(objects, nullptr, sceneHandle, assets, true);
}

}  // namespace vanta
