/*
 * Copies an object tree in stages and lets it wake only at the end. CloneTree makes the objects
 * with their names, tags, layers and local transforms, and notes each original with its copy in a
 * CopyContext. CopyComponents then adds the components, and after that CopyTree copies the
 * settings, with the same context turning references to originals into references to copies. The
 * root stays inactive until everything is in place.
 */
#include <map>
#include <set>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"

namespace vanta {
namespace {

class CopyContext final : public FieldContext {
public:
    std::map<const SceneObject*, SceneObject*> copies;
    SceneObject* ResolveObject(const std::string&) const override { return nullptr; }
    // References inside the copied tree turn into their copies; an object outside it is not in the
    // map and stays shared with the original.
    SceneObject* Remap(SceneObject* original) const override {
        auto it = copies.find(original);
        return it == copies.end() ? original : it->second;
    }
};

SceneObject& CloneTree(const SceneObject& original, Transform* parent, int sceneHandle, CopyContext& context) {
    auto& copy = Engine::Current().CreateObject(original.name(), sceneHandle);
    context.copies[&original] = &copy;
    bool isRoot = parent == nullptr || context.copies.size() == 1;
    // The root is forced inactive whatever the original was, so nothing wakes while components are
    // added. Descendants can take their own flag at once, because the inactive root above holds
    // them back.
    copy.SetActive(isRoot ? false : original.activeSelf());
    if (parent) copy.transform().SetParent(parent, false);
    copy.setTag(original.tag());
    copy.setLayer(original.layer());
    auto& from = original.transform();
    copy.transform().setLocalPosition(from.localPosition());
    copy.transform().setLocalRotation(from.localRotation());
    copy.transform().setLocalScale(from.localScale());
    for (auto* child : from.children()) CloneTree(child->gameObject(), &copy.transform(), sceneHandle, context);
    return copy;
}

using ComponentPairs = std::vector<std::pair<const Component*, Component*>>;

// Adds the components of the whole tree first, so that settings referring to any component of the
// tree can be remapped when they are copied afterwards.
void CopyComponents(const SceneObject& original, CopyContext& context, ComponentPairs& pairs) {
    // Static, so a type that can't be copied is logged once per run and not once per copy.
    static std::set<std::string> warned;
    SceneObject& copy = *context.copies.at(&original);
    for (auto& component : original.components()) {
        // The copy already has a Transform, filled in by CloneTree, and a destroyed component may
        // still sit in the list.
        if (!component->IsAlive() || dynamic_cast<const Transform*>(component.get())) continue;
        auto* info = ComponentRegistry::Instance().TypeOf(*component);
        if (!info || !info->add) {
            std::string name = component->typeName();
            if (warned.insert(name).second) {
                Log::Warning("Instantiate: component type " + name + " is not registered and is not copied");
            }
            continue;
        }
        Component& added = info->add(copy);
        if (auto* behaviour = dynamic_cast<const Behaviour*>(component.get())) {
            static_cast<Behaviour&>(added).setEnabled(behaviour->enabled());
        }
        pairs.emplace_back(component.get(), &added);
    }
    for (auto* child : original.transform().children()) CopyComponents(child->gameObject(), context, pairs);
}

struct Pose {
    glm::vec3 position;
    glm::quat rotation;
};

// The pose, when given, is set before the copy wakes up, so Awake and OnEnable see it.
SceneObject& CopyTree(const SceneObject& original, Transform* parent, bool worldPositionStays, const Pose* pose) {
    auto& engine = Engine::Current();
    int handle = parent ? parent->gameObject().sceneHandle() : engine.scenes().GetActiveScene().handle();
    CopyContext context;
    auto& root = CloneTree(original, nullptr, handle, context);
    // Until here the root has no parent, so its local values are also its world values. For an
    // original at local x = 1 and a plain parent at x = 5, the copy ends at world x = 1 when
    // worldPositionStays is true and at 6 when it is false.
    if (parent) root.transform().SetParent(parent, worldPositionStays);
    if (pose) {
        // Set after attaching and in world space, so the given pose holds whatever the parent's
        // own pose is.
        root.transform().setPosition(pose->position);
        root.transform().setRotation(pose->rotation);
    }
    root.setName(original.name() + "(Clone)");
    ComponentPairs pairs;
    CopyComponents(original, context, pairs);
    for (auto& [from, to] : pairs) CopySettings(*from, *to, context);
    // An inactive original gives an inactive copy, which wakes only when someone activates it.
    root.SetActive(original.activeSelf());
    return root;
}

}  // namespace

SceneObject& Instantiate(const SceneObject& original, Transform* parent, bool worldPositionStays) {
    return CopyTree(original, parent, worldPositionStays, nullptr);
}

SceneObject& Instantiate(const SceneObject& original, const glm::vec3& position, const glm::quat& rotation,
                         Transform* parent) {
    const Pose pose{position, rotation};
    return CopyTree(original, parent, false, &pose);
}

}  // namespace vanta
