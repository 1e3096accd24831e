// CSV text as content scripts hand it to the decoder.
#include <cstdint>
#include <string_view>

#include "runtime/CSV.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)D3GM_Utils::CSV::Decode(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
