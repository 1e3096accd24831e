#pragma once
// A fresh engine on a manual clock, a fake native layer installed as the adapters' bridge and the
// app set up as an Android phone; everything it changes is put back afterwards.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "native/fake/FakeJavaBridge.h"
#include "engine/audio/AudioDevice.h"
#include "services/plugin/PluginManager.h"
#include "tests/support/EngineHarness.h"

namespace services_test {

inline const std::string kAds = "com.common.android.ads.AdsManager";
inline const std::string kInternal = "com.common.android.InternalInterfaceManager";
inline const std::string kAnalytics = "com.common.android.analyticscenter.AnalyticsManager";
inline const std::string kPermission = "com.common.android.permission.PermissionHelper";

class ServicesTest : public vanta::test::EngineHarness {
protected:
    ServicesTest() : savedApp_(vanta::App()) {
        fake = std::make_shared<vanta::FakeJavaBridge>();
        vanta::SetJavaBridge(fake);
        vanta::App().platform = vanta::PlatformKind::Android;
        vanta::App().internetReachability = vanta::Reachability::ViaLocalAreaNetwork;
        vanta::AudioSystem::SetPaused(false);
    }
    ~ServicesTest() override {
        vanta::AudioSystem::SetPaused(false);
        vanta::SetJavaBridge(nullptr);
        vanta::App() = savedApp_;
    }

    // Notes a pause or resume of the engine's audio since the last look.
    void NoteAudio() {
        if (vanta::AudioSystem::paused() == audioPaused_) return;
        audioPaused_ = vanta::AudioSystem::paused();
        audio.push_back(audioPaused_);
    }

    // The manager without its banner routine (which would ask for a banner on its own).
    PluginManager& Manager() {
        auto& object = vanta::SceneObject::Create("manager");
        object.SetActive(false);
        auto& manager = object.AddComponent<PluginManager>();
        manager.autoShowBanner = false;
        object.SetActive(true);
        return manager;
    }

    // "method(args)" of every recorded call to `method`, arguments shown as text.
    std::vector<std::string> Calls(const std::string& method) const {
        std::vector<std::string> out;
        for (const auto& call : fake->CallsTo(method)) out.push_back(Describe(call));
        return out;
    }
    static std::string Describe(const vanta::FakeJavaCall& call) {
        std::string text = call.method + "(";
        for (std::size_t i = 0; i < call.args.size(); ++i) {
            if (i) text += ", ";
            std::visit(
                [&](const auto& value) {
                    using T = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<T, std::string>) {
                        text += "\"" + value + "\"";
                    } else if constexpr (std::is_same_v<T, bool>) {
                        text += value ? "true" : "false";
                    } else if constexpr (std::is_same_v<T, vanta::JavaStringMap>) {
                        text += "{";
                        for (const auto& [key, entry] : value.entries) text += key + "=" + entry + ";";
                        text += "}";
                    } else if constexpr (std::is_same_v<T, std::int64_t>) {
                        text += std::to_string(value) + "L";
                    } else {
                        text += std::to_string(value);
                    }
                },
                call.args[i]);
        }
        return text + ")";
    }

    std::shared_ptr<vanta::FakeJavaBridge> fake;
    std::vector<bool> audio;  // every pause (true) and resume (false) of the engine's audio seen

private:
    vanta::Application savedApp_;
    bool audioPaused_ = false;
};

}  // namespace services_test
