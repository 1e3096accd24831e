/*
 * Keeps the table of component types and uses it to work on components whose C++ type the caller
 * does not know. A type is looked up by registered name or by type_index, and both lookups lead to
 * the same ComponentTypeInfo, owned by the name map. ApplySettings, CopySettings and CallMethod
 * first ask TypeOf for that entry, then run the functions stored in it; a component without an
 * entry is passed over.
 */
#include "engine/scene/ComponentRegistry.h"

#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"

namespace vanta {

// The first match wins, and Extends puts base entries in front, so a base field comes before a
// later one of the same name.
const FieldInfo* ComponentTypeInfo::FindField(const std::string& field) const {
    for (auto& info : fields) {
        if (info.name == field) return &info;
    }
    return nullptr;
}

const EventInfo* ComponentTypeInfo::FindEvent(const std::string& event) const {
    for (auto& info : events) {
        if (info.name == event) return &info;
    }
    return nullptr;
}

const MethodInfo* ComponentTypeInfo::FindMethod(const std::string& method) const {
    for (auto& info : methods) {
        if (info.name == method) return &info;
    }
    return nullptr;
}

void FieldCodec<glm::quat>::FromJson(glm::quat& q, const nlohmann::json& json, const FieldContext&) {
    // JSON holds x, y, z, w but the glm constructor takes w first: [0, 0, 0, 1] becomes quat(1, 0,
    // 0, 0), no rotation. Three numbers are read as Euler angles; any other count leaves q as it
    // was.
    if (json.size() == 4) {
        q = glm::quat(json.at(3).get<float>(), json.at(0).get<float>(), json.at(1).get<float>(), json.at(2).get<float>());
    } else if (json.size() == 3) {
        q = Transform::FromEuler({json.at(0).get<float>(), json.at(1).get<float>(), json.at(2).get<float>()});
    }
}

namespace detail {
// Walks up to the topmost ancestor, whose name is included: Hand under Arm under Body gives
// "Body/Arm/Hand".
nlohmann::json ObjectPathOf(const SceneObject* object) {
    std::string path = object->name();
    for (Transform* node = object->transform().parent(); node; node = node->parent()) {
        path = node->gameObject().name() + "/" + path;
    }
    return path;
}
}  // namespace detail

ComponentRegistry& ComponentRegistry::Instance() {
    static ComponentRegistry registry;
    return registry;
}

ComponentTypeInfo& ComponentRegistry::Add(std::string name, std::type_index type) {
    // Must run before name is moved from below. A known name keeps its entry object, so pointers
    // from Find stay valid.
    auto& slot = byName_[name];
    if (!slot) slot = std::make_unique<ComponentTypeInfo>();
    // Registering again replaces the declaration (registration runs once per process normally).
    slot->name = std::move(name);
    slot->type = type;
    slot->fields.clear();
    slot->events.clear();
    slot->methods.clear();
    byType_[type] = slot.get();
    return *slot;
}

const ComponentTypeInfo* ComponentRegistry::Find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const ComponentTypeInfo* ComponentRegistry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

// Matches the exact runtime type; an unregistered subclass of a registered type yields nullptr.
const ComponentTypeInfo* ComponentRegistry::TypeOf(const Component& component) const {
    return Find(std::type_index(typeid(component)));
}

int ComponentRegistry::CallMethod(SceneObject& object, const std::string& method, const std::string& text, int number) {
    // Refs: a call may destroy or add components.
    std::vector<Ref<Component>> targets;
    for (auto& component : object.components()) targets.emplace_back(component.get());
    int called = 0;
    for (auto& target : targets) {
        Component* component = target.get();
        if (!component) continue;
        auto* info = Instance().TypeOf(*component);
        const MethodInfo* found = info ? info->FindMethod(method) : nullptr;
        if (!found) continue;
        // Counted before the call, so a method that throws is included in the result.
        ++called;
        try {
            if (found->invokeText) found->invokeText(*component, text);
            else found->invoke(*component, number);
        } catch (const std::exception& error) {
            Log::Exception(info->name + "." + method + ": " + error.what());
        }
    }
    return called;
}

std::vector<std::string> ComponentRegistry::TypeNames() const {
    std::vector<std::string> names;
    for (auto& [name, info] : byName_) names.push_back(name);
    return names;
}

void ApplySettings(Component& component, const nlohmann::json& settings, const FieldContext& context) {
    auto* info = ComponentRegistry::Instance().TypeOf(component);
    if (!info || !settings.is_object()) return;
    // nlohmann::json objects iterate in key order, so settings are applied by name, not in order
    // of declaration.
    for (auto& [name, value] : settings.items()) {
        auto* field = info->FindField(name);
        if (!field) continue;
        // Caught per setting: with {"speed": "fast", "target": null}, a float speed is logged and
        // target is still applied.
        try {
            field->set(component, value, context);
        } catch (const std::exception& error) {
            Log::Error("Setting " + info->name + "." + name + " could not be read: " + error.what());
        }
    }
}

void CopySettings(const Component& from, Component& to, const FieldContext& context) {
    auto* info = ComponentRegistry::Instance().TypeOf(from);
    if (!info) return;
    // Both sides are cast to the type registered for from, so to must be of that type as well.
    for (auto& field : info->fields) field.copy(from, to, context);
}

}  // namespace vanta
