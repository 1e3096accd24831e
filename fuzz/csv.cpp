// CSV text as content scripts hand it to the decoder.
#include <cstdint>
#include <string_view>

#include "engine/core/Log.h"
#include "runtime/CSV.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every refused input logs why; the log is not what is under test.
    static const bool quiet = (vanta::Log::SetEchoToStderr(false), true);
    (void)quiet;
    (void)D3GM_Utils::CSV::Decode(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
