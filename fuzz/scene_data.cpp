// Object templates and scenes as JSON, built into a scene of a window-less engine.
#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto engine = [] {
        // Every refused input logs why; the log is not what is under test.
        vanta::Log::SetEchoToStderr(false);
        auto clock = std::make_unique<vanta::ManualClock>(1.0 / 60.0);
        return std::make_unique<vanta::Engine>(std::move(clock));
    }();
    auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded()) return 0;
    const bool scene = json.is_object() && json.contains("objects");
    auto built = scene ? vanta::BuildScene(json, engine->scenes().GetActiveScene().handle()) : vanta::BuildTemplate(json);
    for (auto* root : built.roots) vanta::DestroyImmediate(root);
    engine->Step(1);
    return 0;
}
