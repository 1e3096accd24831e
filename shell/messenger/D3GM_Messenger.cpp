/*
 * Backs the app-wide bus with one lazily built table and gives each per-object bus a table of its
 * own. App-wide calls that need the table reach it through Table(), which also makes sure the
 * helper object exists. When that helper is disabled it runs Cleanup, which drops the event types
 * not listed as permanent. The two error styles decide which exception types a misuse of either
 * bus throws.
 */
#include "shell/messenger/D3GM_Messenger.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"

namespace {

struct StaticErrors final : messenger::ErrorStyle {
    [[noreturn]] void ListenerError(const std::string& message) const override {
        throw D3GM_Messenger::ListenerException(message);
    }
    [[noreturn]] void BroadcastError(const std::string& eventType) const override {
        throw D3GM_Messenger::CreateBroadcastSignatureException(eventType);
    }
};

struct PlainErrors final : messenger::ErrorStyle {
    [[noreturn]] void ListenerError(const std::string& message) const override { throw std::runtime_error(message); }
    [[noreturn]] void BroadcastError(const std::string& eventType) const override {
        throw std::runtime_error(eventType);
    }
};

const PlainErrors plainErrors;

vanta::Ref<MessengerHelper>& Helper() {
    static vanta::Ref<MessengerHelper> helper;
    return helper;
}

// The helper object is made with the table; a new engine (tests, a restart) gets a new one.
void EnsureHelper() {
    auto* engine = vanta::Engine::CurrentOrNull();
    // During shutdown no helper is made, so the Cleanup call from OnDisable, which passes through
    // Table(), cannot create a fresh object in a closing engine.
    if (Helper() || !engine || engine->isShuttingDown()) return;
    auto& object = vanta::SceneObject::Create("MessengerHelper");
    Helper() = &object.AddComponent<MessengerHelper>();
}

}  // namespace

void MessengerHelper::Awake() { vanta::DontDestroyOnLoad(&gameObject()); }
void MessengerHelper::OnDisable() { D3GM_Messenger::Cleanup(); }

messenger::MessengerTable& D3GM_Messenger::Table() {
    // The table keeps a reference to errors, so errors is built first and destroyed last.
    static StaticErrors errors;
    static messenger::MessengerTable table(errors);
    EnsureHelper();
    return table;
}

std::vector<std::string>& D3GM_Messenger::permanentMessages() {
    static std::vector<std::string> permanent;
    return permanent;
}

// Takes effect at the next Cleanup; a type may be marked before it has listeners.
void D3GM_Messenger::MarkAsPermanent(const std::string& eventType) { permanentMessages().push_back(eventType); }

void D3GM_Messenger::Cleanup() {
    auto& entries = Table().entries();
    auto& permanent = permanentMessages();
    // Names are collected first because erasing inside the range loop would invalidate its
    // iterator.
    std::vector<std::string> doomed;
    for (auto& [eventType, listeners] : entries) {
        if (std::find(permanent.begin(), permanent.end(), eventType) == permanent.end()) doomed.push_back(eventType);
    }
    for (auto& eventType : doomed) entries.erase(eventType);
}

void D3GM_Messenger::PrintEventTable() {
    vanta::Log::Info("\t\t\t=== MESSENGER PrintEventTable ===");
    for (auto& [eventType, listeners] : Table().entries()) {
        vanta::Log::Info("\t\t\t" + eventType + "\t\t" + (listeners ? listeners->typeName() : std::string("null")));
    }
    vanta::Log::Info("\n");
}

void D3GM_Messenger::OnBroadcasting(const std::string&) {}

D3GM_Messenger::BroadcastException D3GM_Messenger::CreateBroadcastSignatureException(const std::string& eventType) {
    return BroadcastException("Broadcasting message \"" + eventType +
                              "\" but listeners have a different signature than the broadcaster.");
}

D3GM_MessengerBehaviour::D3GM_MessengerBehaviour() : table_(std::make_unique<messenger::MessengerTable>(plainErrors)) {}

void D3GM_MessengerBehaviour::RemoveAllListeners() {
    // Swapping in an empty table keeps table_ non-null, so the bus still accepts calls afterwards.
    table_ = std::make_unique<messenger::MessengerTable>(plainErrors);
}
