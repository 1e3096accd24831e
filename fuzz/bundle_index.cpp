// An asset bundle's bytes: its index and the names it lists.
#include <cstdint>
#include <vector>

#include "engine/core/Log.h"
#include "engine/bundle/AssetBundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every refused input logs why; the log is not what is under test.
    static const bool quiet = (vanta::Log::SetEchoToStderr(false), true);
    (void)quiet;
    auto opened = vanta::AssetBundle::OpenFromMemory(std::vector<std::uint8_t>(data, data + size));
    if (opened.bundle) {
        (void)opened.bundle->GetAllAssetNames();
        opened.bundle->Unload(true);
    }
    return 0;
}
