#pragma once
// `vanta-host --content DIR`: a content package folder (what `vanta-pack bundles` reads) run as it
// is. Its bundles are built in memory from their source folders, as bundles.json maps them, each
// time one is loaded, by the packer's own rules (so a folder runs as its packed form would); its
// raw/ files stand for the installed "<folder>raw/" files; its Lua scripts are read loose by the Lua
// host (LuaManager::SetScriptFolder). Nothing is written into the folder.
//
// Lifetime: opened once at start, installed as the process's LooseContent before the first scene
// loads, removed when the run ends. Main thread only.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/resources/LooseContent.h"

namespace vanta::host {

class ContentFolder final : public LuaFramework::LooseContent {
public:
    // Reads DIR/bundles.json; nothing, with the reason, when it is missing or not a declaration.
    static std::shared_ptr<ContentFolder> Open(const std::filesystem::path& folder, std::string& error);

    const std::filesystem::path& folder() const { return folder_; }
    // The scripts' folder ("lua" unless bundles.json's "lua" names another source).
    std::filesystem::path scriptFolder() const { return folder_ / luaSource_; }
    // The installed folder of the package's bundles: "mainapp".
    const std::string& bundleFolder() const { return bundleFolder_; }

    std::optional<vanta::AssetBundleOpenResult> OpenBundle(const std::string& bundleName) override;
    std::optional<std::filesystem::path> FileFor(const std::string& relativePath) const override;

    // What a changed file of the folder is to the running content.
    struct Change {
        enum class Kind { Script, RawFile, BundleFile, Other };
        Kind kind = Kind::Other;
        std::string name;  // Script: "Comm/Main.lua"; RawFile: "mainappraw/ui/a.png"; BundleFile: the bundle
    };
    Change Classify(const std::filesystem::path& file) const;

private:
    struct Bundle {
        std::string file;    // "commonbgm.vanta3d"
        std::string source;  // folder inside the package
        std::vector<std::string> dependencies;
    };

    std::optional<vanta::AssetBundleOpenResult> OpenManifest();
    vanta::AssetBundleOpenResult Build(const std::string& bundleName, const Bundle& bundle);

    std::filesystem::path folder_;
    std::string bundleFolder_;
    std::string luaSource_ = "lua";
    std::vector<Bundle> bundles_;
};

}  // namespace vanta::host
