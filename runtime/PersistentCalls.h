#pragma once
// The scene-configured listeners of the content events (VantaEvent, VantaEventWithInt): a list of
// (target component, method name) read from scene data as
//   [{"target": "Panel/Button", "component": "Game.Menu", "method": "OnPick"}]
// where the method is one the target's type registered (ComponentRegistry ... .Method(...)).
#include <string>
#include <vector>

#include "engine/scene/ComponentRegistry.h"

struct PersistentCall {
    vanta::Ref<vanta::Component> target;
    std::string method;
};

using PersistentCalls = std::vector<PersistentCall>;

// Calls each live target's method in order (int-taking methods get `value`); a missing method is
// logged and skipped, an error escaping one is logged and the rest still run.
void InvokePersistentCalls(const PersistentCalls& calls, int value);
nlohmann::json PersistentCallsToJson(const PersistentCalls& calls);
// Targets that cannot be found are logged and left out.
void PersistentCallsFromJson(PersistentCalls& calls, const nlohmann::json& json, const vanta::FieldContext& context);
// Targets inside a copied tree point at their copies.
void CopyPersistentCalls(const PersistentCalls& from, PersistentCalls& to, const vanta::FieldContext& context);
