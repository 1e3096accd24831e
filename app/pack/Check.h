#pragma once
// `vanta-pack check`: everything a content package can get wrong before it is packed, reported as
// "file:line: what" where a place is known, so a mistake is found on the developer's machine and
// not on a phone. `bundles` and `publish` run it first and stop on any problem.
#include <filesystem>
#include <string>
#include <nlohmann/json.hpp>
#include <vector>

namespace vanta::pack {

struct CheckReport {
    std::vector<std::string> problems;  // each stops packing
    std::vector<std::string> warnings;  // shown, packing goes on

    bool ok() const { return problems.empty(); }
    // Every problem on its own line.
    std::string Text() const;
};

// Checks a content source folder (the one holding bundles.json):
//   - bundles.json and every other .json file parse (line and column of a syntax error);
//   - bundles.json has only known keys (a near miss is named) and the right value types;
//   - every declared dependency is a declared bundle, every source folder exists;
//   - every .lua file compiles (file:line of the error);
//   - every image, sound and font of a bundle or of raw/ decodes;
//   - templates and scenes name only registered component types and settings (skipped when no
//     component type is registered in the process);
//   - the assets the launch shell loads by name are present when the folder is "mainapp".
CheckReport CheckPackage(const std::filesystem::path& contentDir);

// Checks a built package (what `bundles` wrote, what `publish` and `snapshot` read): every bundle
// below it opens, and every Lua script in the bundles of its "lua" folder compiles.
CheckReport CheckBuiltPackage(const std::filesystem::path& builtDir);

// Line and column (both from 1) of byte `offset` in `text`, as "LINE:COLUMN".
std::string LineColumnAt(const std::string& text, std::size_t offset);

// "FILE:LINE:COLUMN: WHY" when `text` is not JSON; empty when it is, with `value` the parse.
std::string ParseJsonReportingPlace(const std::string& text, const std::string& file, nlohmann::json& value);

}  // namespace vanta::pack
