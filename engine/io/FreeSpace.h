#pragma once
// How many bytes a file may still grow by on the file system that holds a path: the space an
// unprivileged writer may use (statvfs's f_bavail), not the blocks kept for the superuser.
//
// The path need not exist yet: its nearest existing parent folder tells the file system. Safe to
// call from any thread.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace vanta {

// nullopt when the file system cannot tell (callers then go on without a check).
std::optional<std::uint64_t> AvailableBytes(const std::filesystem::path& path);

// Tests stand in for the file system's answer (a nearly full disk cannot be made on demand);
// nullptr restores the real query. Set it before the work that asks starts.
using FreeSpaceQuery = std::optional<std::uint64_t> (*)(const std::filesystem::path& existingFolder);
void SetFreeSpaceQueryForTesting(FreeSpaceQuery query);

}  // namespace vanta
