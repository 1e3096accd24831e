#pragma once
// An event with one 32-bit integer argument whose subscribers may be set up in scene data:
//   "onClick": [{"target": "Panel/Button", "component": "Game.Menu", "method": "OnPick"}]
// names a method the target component's type registered (ComponentRegistry ... .Method(...)).
// Code adds and removes its own listeners at run time; Clear() drops those and keeps the scene's.
#include <string>
#include <vector>

#include "engine/core/Delegate.h"
#include "runtime/PersistentCalls.h"

class VantaEventWithInt {
public:
    using PersistentCall = ::PersistentCall;

    void AddListener(vanta::Delegate<int> listener) { runtime_.Add(std::move(listener)); }
    void RemoveListener(const vanta::Delegate<int>& listener) { runtime_.Remove(listener); }
    void Clear() { runtime_.Clear(); }
    // Scene listeners first, in scene order, then run-time listeners in the order they were added.
    void Invoke(int value) const;
    int GetPersistentEventCount() const { return static_cast<int>(persistentCalls.size()); }
    bool HasListeners() const { return !persistentCalls.empty() || !runtime_.Empty(); }
    // The run-time listeners (what Lua adds to and removes from).
    vanta::Event<int>& listeners() { return runtime_; }

    PersistentCalls persistentCalls;

private:
    vanta::Event<int> runtime_;
};

namespace vanta {
template <>
struct FieldCodec<VantaEventWithInt> {
    static constexpr const char* kind = "event";
    static nlohmann::json ToJson(const VantaEventWithInt& event) { return PersistentCallsToJson(event.persistentCalls); }
    static void FromJson(VantaEventWithInt& event, const nlohmann::json& json, const FieldContext& context) {
        PersistentCallsFromJson(event.persistentCalls, json, context);
    }
    static void Copy(const VantaEventWithInt& from, VantaEventWithInt& to, const FieldContext& context) {
        CopyPersistentCalls(from.persistentCalls, to.persistentCalls, context);
    }
};
}  // namespace vanta
