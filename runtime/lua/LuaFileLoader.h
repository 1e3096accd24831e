#pragma once
// Where the Lua state reads its scripts from: in bundle mode, Lua asset bundles opened whole into
// memory (a script "UI/Panel/Login" is the text asset "Login.lua.bytes" of the bundle registered as
// "lua_ui_panel"); otherwise plain files below the search paths.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vanta {
class AssetBundle;
}

namespace LuaFramework {

class LuaFileLoader {
public:
    explicit LuaFileLoader(bool bundleMode) : beZip_(bundleMode) {}

    bool beZip() const { return beZip_; }

    // Where a script lives inside the bundles.
    struct Location {
        std::string bundle;  // search name: "lua", "lua_comm", "lua_ui_panel"
        std::string asset;   // "Main.lua.bytes"
        std::string folder;  // folder part as written: "UI/Panel" ("" for the root)
    };
    // "Comm/Main.lua", "Comm/Main" and the module form "Comm.Main" all name the same script.
    static Location Locate(const std::string& scriptName);
    // The one spelling of a script name: "Comm/Main.lua", "Comm/Main" and "Comm.Main" all give
    // "Comm/Main".
    static std::string ScriptKey(const std::string& scriptName);
    // "lua/lua_comm.vanta3d" -> "lua_comm".
    static std::string SearchNameOf(const std::string& bundleName);

    // Search paths for file mode; only absolute folders are accepted (false otherwise).
    bool AddSearchPath(const std::string& folder);
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }

    // Opens "lua/<...>.vanta3d" from the data path, else from the writable data folder, and
    // registers it under its search name. A missing or unreadable file is skipped silently.
    bool AddBundle(const std::string& bundleName);
    bool HasBundle(const std::string& searchName) const { return bundles_.count(searchName) != 0; }
    std::size_t bundleCount() const { return bundles_.size(); }

    // The script's bytes, or nothing. In bundle mode a bundle not yet registered is opened on the
    // first read of a script in its folder.
    std::optional<std::string> ReadFile(const std::string& scriptName);

    // File mode: the file a script is read from (the first search path holding it), or nothing.
    std::optional<std::filesystem::path> FindFile(const std::string& scriptName) const;

    // Lets go of every bundle.
    void Dispose();

private:
    std::optional<std::string> ReadFromBundle(const Location& location) const;
    std::optional<std::string> ReadFromSearchPaths(const std::string& scriptName) const;

    bool beZip_;
    std::vector<std::string> searchPaths_;
    std::map<std::string, std::shared_ptr<vanta::AssetBundle>> bundles_;
};

}  // namespace LuaFramework
