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

// Exit codes of RunHost.
constexpr int kExitSetupFailed = 2;    // bad options, folders or app data: nothing ran
constexpr int kExitContentFault = 3;   // --strict: the content failed (the log says where)

// Refuses, with the reason, folder options that name no folder (data, streaming) or one that
// cannot be created or written (persistent, cache).
bool CheckFolders(const HostOptions& options, std::string& error);

int RunHost(const HostOptions& options);

}  // namespace vanta::host
