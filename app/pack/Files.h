#pragma once
// Walking source folders for the pack commands.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

// ASCII letters lowered (file names compare this way across platforms).
std::string Lowered(std::string text);
bool EndsWith(const std::string& text, std::string_view suffix);
// The whole file as bytes; nothing when it cannot be opened or read.
std::optional<std::string> ReadWhole(const std::filesystem::path& file);

// A relative path that stays inside its base: no root, no "..".
bool IsContainedRelativePath(const std::string& path);

}  // namespace vanta::pack
