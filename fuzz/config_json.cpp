// The packaged build configuration (config.json).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/core/Log.h"
#include "config/AppConst.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every refused input logs why; the log is not what is under test.
    static const bool quiet = (vanta::Log::SetEchoToStderr(false), true);
    (void)quiet;
    try {
        (void)LuaFramework::Config::Parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        // The documented answer to text that is not a configuration.
    }
    return 0;
}
