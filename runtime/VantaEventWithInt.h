#pragma once
// An event with one 32-bit integer argument whose subscribers may be set up in scene data:
//   "onClick": [{"target": "Panel/Button", "component": "Game.Menu", "method": "OnPick"}]
// names a method the target component's type registered (ComponentRegistry ... .Method(...)).
// Code adds and removes its own listeners at run time; Clear() drops those and keeps the scene's.
#include <string>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/scene/ComponentRegistry.h"

class VantaEventWithInt {
public:
    struct PersistentCall {
        vanta::Ref<vanta::Component> target;
        std::string method;
    };

    void AddListener(vanta::Delegate<int> listener) { runtime_.Add(std::move(listener)); }
    void RemoveListener(const vanta::Delegate<int>& listener) { runtime_.Remove(listener); }
    void Clear() { runtime_.Clear(); }
    void Invoke(int value) const;
    // Scene listeners first, in scene order, then run-time listeners in the order they were added.
    int GetPersistentEventCount() const { return static_cast<int>(persistentCalls.size()); }
    bool HasListeners() const { return !persistentCalls.empty() || !runtime_.Empty(); }

    std::vector<PersistentCall> persistentCalls;

private:
    vanta::Event<int> runtime_;
};

namespace vanta {
template <>
struct FieldCodec<VantaEventWithInt> {
    static constexpr const char* kind = "event";
    static nlohmann::json ToJson(const VantaEventWithInt& event);
    static void FromJson(VantaEventWithInt& event, const nlohmann::json& json, const FieldContext& context);
    static void Copy(const VantaEventWithInt& from, VantaEventWithInt& to, const FieldContext& context);
};
}  // namespace vanta
