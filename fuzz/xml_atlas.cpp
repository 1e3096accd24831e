// An XML sprite atlas over a small texture.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/image/Texture2D.h"
#include "runtime/resources/ResManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every refused input logs why; the log is not what is under test.
    static const bool quiet = (vanta::Log::SetEchoToStderr(false), true);
    (void)quiet;
    static const auto texture = std::make_shared<vanta::Texture2D>(64, 32);
    D3GM_Utils::ResManager::Asset asset;
    asset.texture = texture;
    std::string error;
    D3GM_Utils::ResManager::ReadSpritesByXML(std::string(reinterpret_cast<const char*>(data), size), asset, &error);
    for (auto& [name, sprite] : asset.sprites) {
        if (sprite) sprite->Destroy();
    }
    return 0;
}
