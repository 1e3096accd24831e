/*
 * Answers how much space is free by climbing from the path to its nearest existing ancestor and
 * asking statvfs, or a query installed for tests, about that.
 */
#include "engine/io/FreeSpace.h"

#include <sys/statvfs.h>

#include <atomic>
#include <system_error>

namespace vanta {

namespace fs = std::filesystem;

namespace {

std::atomic<FreeSpaceQuery> testQuery{nullptr};

std::optional<std::uint64_t> StatvfsAvailable(const fs::path& folder) {
    struct statvfs status {};
    if (::statvfs(folder.c_str(), &status) != 0) return std::nullopt;
    // f_bavail counts units of f_frsize; widening both first keeps the product in 64 bits.
    return static_cast<std::uint64_t>(status.f_bavail) * static_cast<std::uint64_t>(status.f_frsize);
}

}  // namespace

std::optional<std::uint64_t> AvailableBytes(const fs::path& path) {
    std::error_code error;
    fs::path existing = path;
    // A root is its own parent, which ends the climb there. When nothing of it exists, relative
    // "new/a.zip" goes to "new", then to an empty path, which becomes ".".
    while (!existing.empty() && !fs::exists(existing, error) && existing != existing.parent_path())
        existing = existing.parent_path();
    if (existing.empty()) existing = ".";
    if (auto query = testQuery.load(std::memory_order_acquire)) return query(existing);
    return StatvfsAvailable(existing);
}

void SetFreeSpaceQueryForTesting(FreeSpaceQuery query) { testQuery.store(query, std::memory_order_release); }

}  // namespace vanta
