#include "runtime/VantaEventWithInt.h"

#include "engine/core/Log.h"

void VantaEventWithInt::Invoke(int value) const {
    for (auto& call : persistentCalls) {
        auto* target = call.target.get();
        if (!target) continue;
        auto* type = vanta::ComponentRegistry::Instance().TypeOf(*target);
        auto* method = type ? type->FindMethod(call.method) : nullptr;
        if (!method) {
            vanta::Log::Warning("VantaEventWithInt: " + target->typeName() + " has no method " + call.method);
            continue;
        }
        vanta::RunGuarded("VantaEventWithInt " + call.method, [&] { method->invoke(*target, value); });
    }
    runtime_.Raise(value);
}

namespace vanta {

nlohmann::json FieldCodec<VantaEventWithInt>::ToJson(const VantaEventWithInt& event) {
    nlohmann::json out = nlohmann::json::array();
    for (auto& call : event.persistentCalls) {
        auto* target = call.target.get();
        if (!target) continue;
        out.push_back({{"target", detail::ObjectPathOf(&target->gameObject())},
                       {"component", target->typeName()},
                       {"method", call.method}});
    }
    return out;
}

void FieldCodec<VantaEventWithInt>::FromJson(VantaEventWithInt& event, const nlohmann::json& json,
                                             const FieldContext& context) {
    event.persistentCalls.clear();
    for (auto& entry : json) {
        auto* object = context.ResolveObject(entry.value("target", std::string()));
        Component* component = object ? object->GetComponent(entry.value("component", std::string())) : nullptr;
        if (!component) {
            Log::Warning("VantaEventWithInt: target " + entry.value("target", std::string()) + " not found");
            continue;
        }
        event.persistentCalls.push_back({component, entry.value("method", std::string())});
    }
}

void FieldCodec<VantaEventWithInt>::Copy(const VantaEventWithInt& from, VantaEventWithInt& to,
                                         const FieldContext& context) {
    to.persistentCalls.clear();
    for (auto& call : from.persistentCalls) {
        Ref<Component> target;
        FieldCodec<Ref<Component>>::Copy(call.target, target, context);
        to.persistentCalls.push_back({target, call.method});
    }
}

}  // namespace vanta
