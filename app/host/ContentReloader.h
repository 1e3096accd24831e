#pragma once
// `vanta-host --content DIR --watch`: brings saves of the content folder into the running host.
// Called between frames on the main thread, it takes the watcher's coalesced changes and hands
// each to its owner: a Lua script to the Lua host (compiled first; one that does not compile is
// reported as file:line and the running version stays), a raw file to the resource and audio
// managers (reloaded in place), a file of a bundle's source folder to the next load of that bundle
// (bundles of a content folder are built when they load), the images a loaded bundle's materials
// show being swapped in place at once. Every reload is logged.
#include <filesystem>
#include <memory>
#include <string>

#include "app/host/ContentFolder.h"
#include "engine/io/FileWatcher.h"

namespace vanta::host {

class ContentReloader {
public:
    // Nothing, with the reason, when the folder cannot be watched.
    static std::unique_ptr<ContentReloader> Start(std::shared_ptr<ContentFolder> content, std::string& error);

    ContentReloader(std::shared_ptr<ContentFolder> content, std::unique_ptr<FileWatcher> watcher)
        : content_(std::move(content)), watcher_(std::move(watcher)) {}

    // Applies the saves that have settled; cheap when there are none.
    void Poll();

private:
    void ReloadBundleFile(const std::filesystem::path& file, const std::string& bundleName);

    std::shared_ptr<ContentFolder> content_;
    std::unique_ptr<FileWatcher> watcher_;
};

}  // namespace vanta::host
