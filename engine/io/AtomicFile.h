#pragma once
// Whole-file writes that never leave a half-written file under the final name: the bytes go to a
// temporary beside the target, which is renamed over it only once everything was written.
#include <filesystem>
#include <string_view>

namespace vanta {

// Creates the parent folders. Throws std::filesystem::filesystem_error naming `what` and the path
// when the temporary cannot be written or renamed; the target is then untouched.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string_view what = "WriteFileAtomically");

}  // namespace vanta
