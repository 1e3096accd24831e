#pragma once
// Walking source folders for the pack commands.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vanta::pack {

struct SourceFile {
    std::string relativePath;  // forward slashes
    std::filesystem::path file;
};

// Regular files below `root` (or below the `includes` of it), sorted by relative path, leaving
// out `skip` and, when `skipDotFiles`, names that start with ".". Nothing, with `error` set, when
// root or an include is missing or an include leaves root.
std::optional<std::vector<SourceFile>> CollectFiles(const std::filesystem::path& root, const std::vector<std::string>& includes,
                                                    const std::filesystem::path& skip, bool skipDotFiles, std::string& error);

// A relative path that stays inside its base: no root, no "..".
bool IsContainedRelativePath(const std::string& path);

}  // namespace vanta::pack
