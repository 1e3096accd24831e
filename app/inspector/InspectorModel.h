#pragma once
// What the inspector shows, without any drawing: the scene hierarchy, the settings of an object's
// components as the component registry declares them (and their editing), the log with type
// filters, and frame times. The ImGui view draws this; tests read it directly.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/scene/Object.h"

namespace vanta {
class Engine;
class SceneObject;
class Component;
}  // namespace vanta

namespace vanta::host {

struct HierarchyRow {
    Ref<SceneObject> object;
    std::string name;
    int depth = 0;
    bool activeInHierarchy = true;
    bool hasChildren = false;
    std::string scene;  // set on the first root of each scene
};

struct FieldRow {
    std::string name;
    std::string kind;
    nlohmann::json value;
    bool editable = false;  // plain values; references and lists are shown only
};

struct ComponentRows {
    Ref<Component> component;
    std::string typeName;
    std::vector<FieldRow> fields;
};

class InspectorModel {
public:
    static constexpr std::size_t kLogCapacity = 2000;
    static constexpr std::size_t kFrameTimes = 240;

    InspectorModel();
    ~InspectorModel();
    InspectorModel(const InspectorModel&) = delete;
    InspectorModel& operator=(const InspectorModel&) = delete;

    // Every live object, each scene's roots in order, children depth first in sibling order.
    std::vector<HierarchyRow> Hierarchy(Engine& engine) const;
    // The components of an object with their registered settings.
    static std::vector<ComponentRows> Components(const SceneObject& object);
    // Writes one setting through the registry; false (with the reason) for an unknown field, a
    // field that is not editable here or a value of the wrong shape. Nothing changes then.
    static bool SetField(Component& component, const std::string& field, const nlohmann::json& value, std::string& error);

    // The log lines kept (the newest kLogCapacity), filtered by type.
    std::vector<const LogLine*> LogLines() const;
    bool showType(LogType type) const { return show_[static_cast<std::size_t>(type)]; }
    void setShowType(LogType type, bool show) { show_[static_cast<std::size_t>(type)] = show; }
    void ClearLog() { lines_.clear(); }

    void AddFrameTime(float milliseconds);
    const std::deque<float>& frameTimes() const { return frameTimes_; }
    float averageFrameTime() const;

    Ref<SceneObject> selected;

private:
    Log::SubscriptionId subscription_ = 0;
    std::deque<LogLine> lines_;
    std::array<bool, 5> show_{true, true, true, true, true};
    std::deque<float> frameTimes_;
};

}  // namespace vanta::host
