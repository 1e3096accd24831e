// The packaged build configuration (config.json).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "config/AppConst.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)LuaFramework::Config::Parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        // The documented answer to text that is not a configuration.
    }
    return 0;
}
