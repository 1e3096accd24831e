/*
 * Turns a script name into the script's bytes. Every lookup first brings the name to one spelling,
 * then the mode chosen at construction decides the route: file mode tries the search paths in the
 * order they were added, bundle mode works out a bundle and asset name and opens the bundle on
 * first need. Opened bundles stay in a map under their search name until Dispose, so Locate and
 * SearchNameOf must produce the same keys.
 */
#include "runtime/lua/LuaFileLoader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/bundle/Asset.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/core/Application.h"
#include "runtime/Util.h"

namespace LuaFramework {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The size test must come first, or the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The script name without its ".lua" suffix and with module dots turned into folder slashes.
std::string Normalise(std::string name) {
    // The suffix goes before the dots are replaced; otherwise "Comm/Main.lua" would become
    // "Comm/Main/lua". The test is case-sensitive.
    if (EndsWith(name, ".lua")) name.resize(name.size() - 4);
    std::replace(name.begin(), name.end(), '.', '/');
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// An empty file gives an empty vector, which is distinct from nullopt for a path that is no
// regular file or cannot be opened.
std::optional<std::vector<std::uint8_t>> ReadWhole(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// "UI/Panel/Login.lua" gives folder "UI/Panel", asset "Login.lua.bytes" and bundle "lua_ui_panel".
// Only the bundle name is lowered; the asset keeps its case. A bare "Main" belongs to bundle
// "lua".
LuaFileLoader::Location LuaFileLoader::Locate(const std::string& scriptName) {
    std::string name = Normalise(scriptName);
    Location location;
    auto slash = name.rfind('/');
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    location.folder = slash == std::string::npos ? "" : name.substr(0, slash);
    location.asset = file + ".lua.bytes";
    std::string folder = Lower(location.folder);
    std::replace(folder.begin(), folder.end(), '/', '_');
    location.bundle = folder.empty() ? "lua" : "lua_" + folder;
    return location;
}

std::string LuaFileLoader::ScriptKey(const std::string& scriptName) { return Normalise(scriptName); }

// Searches in the same order as ReadFromSearchPaths but does not open the file, whereas that
// method moves on to the next folder when opening fails.
std::optional<fs::path> LuaFileLoader::FindFile(const std::string& scriptName) const {
    const std::string name = Normalise(scriptName) + ".lua";
    std::error_code error;
    for (const auto& folder : searchPaths_) {
        fs::path file = fs::path(folder) / name;
        if (fs::is_regular_file(file, error)) return file;
    }
    return std::nullopt;
}

std::string LuaFileLoader::SearchNameOf(const std::string& bundleName) {
    // Lowering first lets the prefix and extension match in any case: "Lua/Lua_Comm.vanta3d" ends
    // as "lua_comm", the form Locate builds.
    std::string name = Lower(bundleName);
    if (name.rfind("lua/", 0) == 0) name.erase(0, 4);
    if (EndsWith(name, vanta::kBundleExtension)) name.resize(name.size() - std::string(vanta::kBundleExtension).size());
    return name;
}

bool LuaFileLoader::AddSearchPath(const std::string& folder) {
    if (!fs::path(folder).is_absolute()) return false;
    // A folder already listed is not added twice and keeps its place, yet the call still returns
    // true.
    if (std::find(searchPaths_.begin(), searchPaths_.end(), folder) == searchPaths_.end()) searchPaths_.push_back(folder);
    return true;
}

bool LuaFileLoader::AddBundle(const std::string& bundleName) {
    std::string lowered = Lower(bundleName);
    fs::path first = fs::path(Util::DataPath() + lowered);
    fs::path second = vanta::App().persistentDataPath / lowered;
    auto bytes = ReadWhole(first);
    // The second place is tried only when the first file cannot be read. If it reads but does not
    // open as a bundle, the call fails without looking further.
    if (!bytes) bytes = ReadWhole(second);
    if (!bytes) return false;
    auto opened = vanta::AssetBundle::OpenFromMemory(std::move(*bytes));
    if (!opened) return false;
    // Adding a bundle under a search name already present replaces the earlier entry.
    bundles_[SearchNameOf(bundleName)] = std::move(opened.bundle);
    return true;
}

std::optional<std::string> LuaFileLoader::ReadFromBundle(const Location& location) const {
    auto found = bundles_.find(location.bundle);
    if (found == bundles_.end() || !found->second) return std::nullopt;
    auto text = found->second->LoadAsset<vanta::TextAsset>(location.asset);
    if (!text) return std::nullopt;
    // Only the bytes are kept; the asset object goes right away.
    return text->text();
}

std::optional<std::string> LuaFileLoader::ReadFromSearchPaths(const std::string& scriptName) const {
    std::string name = Normalise(scriptName) + ".lua";
    for (const auto& folder : searchPaths_) {
        if (auto bytes = ReadWhole(fs::path(folder) / name)) return std::string(bytes->begin(), bytes->end());
    }
    return std::nullopt;
}

std::optional<std::string> LuaFileLoader::ReadFile(const std::string& scriptName) {
    if (!beZip_) return ReadFromSearchPaths(scriptName);
    Location location = Locate(scriptName);
    if (auto bytes = ReadFromBundle(location)) return bytes;
    // A registered bundle that lacks the script settles the matter, so the file is not opened
    // again.
    if (HasBundle(location.bundle)) return std::nullopt;
    std::string folder = Lower(location.folder);
    std::replace(folder.begin(), folder.end(), '/', '_');
    // For folder "UI/Panel" this is "lua/lua_ui_panel". AddBundle reduces it to "lua_ui_panel",
    // equal to location.bundle, so the second read finds the new entry. A failed open is not
    // remembered, and the next read tries the disk again.
    std::string file = folder.empty() ? "lua/lua" : "lua/lua_" + folder;
    if (!AddBundle(file + vanta::kBundleExtension)) return std::nullopt;
    return ReadFromBundle(location);
}

void LuaFileLoader::Dispose() {
    for (auto& [name, bundle] : bundles_) {
        // Unloading is explicit because clearing the map only drops the loader's shared pointers.
        // The loader stays usable: a later read in bundle mode opens its bundle anew.
        if (bundle) bundle->Unload(true);
    }
    bundles_.clear();
}

}  // namespace LuaFramework
