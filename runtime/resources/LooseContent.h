#pragma once
// A content package folder read as it is, for developer runs: the bundle, resource and audio
// managers ask it first, so the package's bundles come from their source folders and its loose
// files from the folder, with no packing and nothing installed. On a device none is set and every
// manager reads installed content only.
//
// Set once by the host before the first scene loads and cleared when the run ends; main thread only.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/bundle/AssetBundle.h"

namespace LuaFramework {

class LooseContent {
public:
    virtual ~LooseContent() = default;

    // The package's bundle of that name ("mainapp/commonbgm.vanta3d", or a folder's manifest
    // "mainapp/mainapp"), built from its source folder as it is now; nothing when the package
    // declares no such bundle, so installed content answers. A source that does not build gives
    // an open result with its error.
    virtual std::optional<vanta::AssetBundleOpenResult> OpenBundle(const std::string& bundleName) = 0;

    // The file of the folder that stands for a relative content path ("mainappraw/ui/a.png" is the
    // package's raw/ui/a.png), whether or not it exists: the package owns that part, so installed
    // files there are not its content. Nothing for paths outside the package's parts.
    virtual std::optional<std::filesystem::path> FileFor(const std::string& relativePath) const = 0;
};

void SetLooseContent(std::shared_ptr<LooseContent> content);
// Nothing on a device and in ordinary runs.
LooseContent* CurrentLooseContent();

}  // namespace LuaFramework
