/*
 * Runs, saves, loads and copies lists of component method calls bound by name. A call keeps its
 * method as text and the registry is asked for it at each invocation, so a wrong name shows up
 * when the event fires, not at load. Saving turns targets into object paths, and loading turns
 * those paths back into components through the field context.
 */
#include "runtime/PersistentCalls.h"

#include "engine/core/Log.h"

void InvokePersistentCalls(const PersistentCalls& calls, int value) {
    for (auto& call : calls) {
        auto* target = call.target.get();
        if (!target) continue;
        auto* type = vanta::ComponentRegistry::Instance().TypeOf(*target);
        auto* method = type ? type->FindMethod(call.method) : nullptr;
        if (!method) {
            vanta::Log::Warning("VantaEvent: " + target->typeName() + " has no method " + call.method);
            continue;
        }
        vanta::RunGuarded("VantaEvent " + call.method, [&] { method->invoke(*target, value); });
    }
}

nlohmann::json PersistentCallsToJson(const PersistentCalls& calls) {
    nlohmann::json out = nlohmann::json::array();
    for (auto& call : calls) {
        auto* target = call.target.get();
        if (!target) continue;
        // Dead targets were skipped above, so the saved list can be shorter than the one in
        // memory.
        out.push_back({{"target", vanta::detail::ObjectPathOf(&target->gameObject())},
                       {"component", target->typeName()},
                       {"method", call.method}});
    }
    return out;
}

void PersistentCallsFromJson(PersistentCalls& calls, const nlohmann::json& json, const vanta::FieldContext& context) {
    calls.clear();
    for (auto& entry : json) {
        auto* object = context.ResolveObject(entry.value("target", std::string()));
        // A missing object and a missing component end alike: both leave this null and the entry
        // is dropped.
        vanta::Component* component = object ? object->GetComponent(entry.value("component", std::string())) : nullptr;
        if (!component) {
            vanta::Log::Warning("VantaEvent: target " + entry.value("target", std::string()) + " not found");
            continue;
        }
        calls.push_back({component, entry.value("method", std::string())});
    }
}

void CopyPersistentCalls(const PersistentCalls& from, PersistentCalls& to, const vanta::FieldContext& context) {
    to.clear();
    for (auto& call : from) {
        vanta::Ref<vanta::Component> target;
        vanta::FieldCodec<vanta::Ref<vanta::Component>>::Copy(call.target, target, context);
        to.push_back({target, call.method});
    }
}
