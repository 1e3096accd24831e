#pragma once
// An event without arguments whose subscribers may be set up in scene data, the same way as
// VantaEventWithInt's:
//   "OnMoreGameAppear": [{"target": "Panel", "component": "Game.Menu", "method": "Refresh"}]
// Code adds and removes its own listeners at run time; Clear() drops those and keeps the scene's.
#include "engine/core/Delegate.h"
#include "runtime/PersistentCalls.h"

class VantaEvent {
public:
    void AddListener(vanta::Delegate<> listener) { runtime_.Add(std::move(listener)); }
    void RemoveListener(const vanta::Delegate<>& listener) { runtime_.Remove(listener); }
    void Clear() { runtime_.Clear(); }
    // Scene listeners first, in scene order, then run-time listeners in the order they were added.
    void Invoke() const;
    int GetPersistentEventCount() const { return static_cast<int>(persistentCalls.size()); }
    bool HasListeners() const { return !persistentCalls.empty() || !runtime_.Empty(); }
    // The run-time listeners (what Lua adds to and removes from).
    vanta::Event<>& listeners() { return runtime_; }

    PersistentCalls persistentCalls;

private:
    vanta::Event<> runtime_;
};

namespace vanta {
template <>
struct FieldCodec<VantaEvent> {
    static constexpr const char* kind = "event";
    static nlohmann::json ToJson(const VantaEvent& event) { return PersistentCallsToJson(event.persistentCalls); }
    static void FromJson(VantaEvent& event, const nlohmann::json& json, const FieldContext& context) {
        PersistentCallsFromJson(event.persistentCalls, json, context);
    }
    static void Copy(const VantaEvent& from, VantaEvent& to, const FieldContext& context) {
        CopyPersistentCalls(from.persistentCalls, to.persistentCalls, context);
    }
};
}  // namespace vanta
