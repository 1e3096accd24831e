// An asset bundle's bytes: its index and the names it lists.
#include <cstdint>
#include <vector>

#include "engine/bundle/AssetBundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto opened = vanta::AssetBundle::OpenFromMemory(std::vector<std::uint8_t>(data, data + size));
    if (opened.bundle) {
        (void)opened.bundle->GetAllAssetNames();
        opened.bundle->Unload(true);
    }
    return 0;
}
