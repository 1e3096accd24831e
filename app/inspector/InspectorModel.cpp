/*
 * Gathers what the inspector shows and applies its edits, without drawing anything. Hierarchy and
 * Components build fresh rows from the live scenes and the component registry on each call, so
 * they hold copies of names and values. Log lines and frame times instead pile up in bounded
 * queues, the first through a log subscription that lasts as long as the model. SetField is the
 * way back: it checks a value against the registry before the field's setter runs.
 */
#include "app/inspector/InspectorModel.h"

#include <numeric>

#include "engine/core/Engine.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"

namespace vanta::host {
namespace {

// Adds the node before its children, which gives the top-down order of a tree view. An object that
// is no longer alive is left out together with everything below it.
void AddRows(Transform& node, int depth, std::vector<HierarchyRow>& rows) {
    SceneObject& object = node.gameObject();
    if (!object.IsAlive()) return;
    HierarchyRow row;
    row.object = &object;
    row.name = object.name();
    row.depth = depth;
    row.activeInHierarchy = object.activeInHierarchy();
    row.hasChildren = node.childCount() > 0;
    rows.push_back(std::move(row));
    for (Transform* child : node.children()) AddRows(*child, depth + 1, rows);
}

bool IsEditableKind(const std::string& kind) {
    return kind == "bool" || kind == "int" || kind == "float" || kind == "string" || kind == "vec2" || kind == "vec3" ||
           kind == "vec4" || kind == "quat" || kind == "color";
}

// Writing plain values needs no references resolved.
class NoReferences : public FieldContext {
public:
    SceneObject* ResolveObject(const std::string&) const override { return nullptr; }
    SceneObject* Remap(SceneObject* original) const override { return original; }
};

// Expects a kind that IsEditableKind accepted: whatever is not matched by name is taken as four
// numbers, which covers vec4, quat and color. An int takes no fraction, so 2.5 is refused, while a
// float also takes 2.
bool ShapeMatches(const std::string& kind, const nlohmann::json& value) {
    if (kind == "bool") return value.is_boolean();
    if (kind == "int") return value.is_number_integer();
    if (kind == "float") return value.is_number();
    if (kind == "string") return value.is_string();
    std::size_t n = kind == "vec2" ? 2 : kind == "vec3" ? 3 : 4;
    // A colour may leave out its alpha.
    bool sizeFits = value.is_array() && (value.size() == n || (kind == "color" && value.size() == 3));
    if (!sizeFits) return false;
    for (auto& item : value) {
        if (!item.is_number()) return false;
    }
    return true;
}

}  // namespace

InspectorModel::InspectorModel() {
    // The callback holds this, so the destructor must unsubscribe; that is also a reason the model
    // cannot be copied.
    subscription_ = Log::Subscribe([this](const LogLine& line) {
        lines_.push_back(line);
        if (lines_.size() > kLogCapacity) lines_.pop_front();
    });
}

InspectorModel::~InspectorModel() { Log::Unsubscribe(subscription_); }

std::vector<HierarchyRow> InspectorModel::Hierarchy(Engine& engine) const {
    std::vector<HierarchyRow> rows;
    auto& scenes = engine.scenes();
    auto addScene = [&](const Scene& scene) {
        // The scene name goes on the first row this scene added, so a scene without live objects
        // leaves no heading.
        std::size_t first = rows.size();
        for (SceneObject* root : scene.GetRootGameObjects()) AddRows(root->transform(), 0, rows);
        if (rows.size() > first) rows[first].scene = scene.name();
    };
    for (int i = 0; i < scenes.sceneCount(); ++i) addScene(scenes.GetSceneAt(i));
    addScene(scenes.dontDestroyOnLoadScene());
    return rows;
}

std::vector<ComponentRows> InspectorModel::Components(const SceneObject& object) {
    std::vector<ComponentRows> out;
    auto& registry = ComponentRegistry::Instance();
    for (auto& owned : object.components()) {
        Component& component = *owned;
        if (!component.IsAlive()) continue;
        ComponentRows rows;
        rows.component = &component;
        rows.typeName = component.typeName();
        // A component whose type is not registered is still listed, just without fields.
        if (const ComponentTypeInfo* info = registry.TypeOf(component)) {
            for (const FieldInfo& field : info->fields) {
                FieldRow row;
                row.name = field.name;
                row.kind = field.kind;
                // A field without a getter shows as null; one without a setter can be read but not
                // edited.
                row.value = field.get ? field.get(component) : nlohmann::json();
                row.editable = field.set && IsEditableKind(field.kind);
                rows.fields.push_back(std::move(row));
            }
        }
        out.push_back(std::move(rows));
    }
    return out;
}

bool InspectorModel::SetField(Component& component, const std::string& field, const nlohmann::json& value,
                              std::string& error) {
    const ComponentTypeInfo* info = ComponentRegistry::Instance().TypeOf(component);
    // FindField is skipped for an unregistered type, so that case and an unknown field end in the
    // same message.
    const FieldInfo* found = info ? info->FindField(field) : nullptr;
    if (!found || !found->set) {
        error = "no setting '" + field + "' on " + component.typeName();
        return false;
    }
    if (!IsEditableKind(found->kind)) {
        error = "the setting '" + field + "' (" + found->kind + ") is not editable in the inspector";
        return false;
    }
    if (!ShapeMatches(found->kind, value)) {
        error = "the value " + value.dump() + " does not fit the setting '" + field + "' (" + found->kind + ")";
        return false;
    }
    // It has no state, so one shared instance serves every call.
    static const NoReferences context;
    // A setter may still reject a value of the right shape by throwing; that becomes an error text
    // instead of reaching the drawing code.
    try {
        found->set(component, value, context);
    } catch (const std::exception& e) {
        error = "the setting '" + field + "' refused " + value.dump() + ": " + e.what();
        return false;
    }
    return true;
}

// The pointers lead into lines_, so they hold only until the line is dropped by ClearLog or by a
// new line at full capacity. Use them at once and do not keep them.
std::vector<const LogLine*> InspectorModel::LogLines() const {
    std::vector<const LogLine*> out;
    for (auto& line : lines_) {
        if (showType(line.type)) out.push_back(&line);
    }
    return out;
}

void InspectorModel::AddFrameTime(float milliseconds) {
    frameTimes_.push_back(milliseconds);
    if (frameTimes_.size() > kFrameTimes) frameTimes_.pop_front();
}

// The mean over the kept frames, at most kFrameTimes of them: 10 and 20 ms give 15.
float InspectorModel::averageFrameTime() const {
    if (frameTimes_.empty()) return 0.0f;
    return std::accumulate(frameTimes_.begin(), frameTimes_.end(), 0.0f) / static_cast<float>(frameTimes_.size());
}

}  // namespace vanta::host
