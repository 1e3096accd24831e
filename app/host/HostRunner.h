#pragma once
// Runs the host: sets up the application facts, reads the build's scene list from the packaged app
// data, loads build index 0 and steps frames until the options say stop (or something asks to
// quit). Returns the process exit code.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/host/HostOptions.h"

namespace vanta {
class Engine;
}

namespace vanta::host {

struct BuildScene {
    std::string name;
    std::filesystem::path file;  // relative to the data folder; empty: the scene comes from a bundle
};

// Reads "scenes.json" of the data folder: {"scenes": [{"name": ..., "path": ...}, ...]}.
std::optional<std::vector<BuildScene>> ReadBuildScenes(const std::filesystem::path& dataPath, std::string& error);

// Registers the build's scenes and the built-in scene source with the engine's scene manager.
bool InstallBuildScenes(Engine& engine, const std::filesystem::path& dataPath, std::string& error);

int RunHost(const HostOptions& options);

}  // namespace vanta::host
