// An archive description ("md5|size").
#include <cstdint>
#include <string>

#include "delivery/updater/PackageTransfers.h"

// The explicit length keeps embedded zero bytes in the input; with no catch here, an escaping
// exception ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)delivery::ParseArchiveDescription(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
