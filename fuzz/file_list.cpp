// A server's file list against an installed one, and the installed list read back from disk.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "delivery/updater/FileList.h"
#include "delivery/updater/StaleFiles.h"

// Feeds the same input bytes through two routes, splitting them in memory as the server's lines
// and writing them to disk to be read back as the installed list. The diff of the two then drives
// the remaining helpers, whose results are discarded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto lines = delivery::SplitListLines(text);
    // The process id keeps parallel fuzzing processes off each other's file.
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vanta-fuzz-list-" + std::to_string(getpid()) + ".txt");
    {
        // The inner scope closes the stream, so the text is flushed before it is read back.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    const auto installedList = delivery::ReadInstalledForDiff(file);
    const auto installed = delivery::InstalledMap(installedList);
    auto diff = delivery::DiffAgainstInstalled(lines, installedList);
    (void)delivery::StaleFiles(installed, lines);
    (void)delivery::JoinListLines(lines);
    (void)delivery::ListNamesFolder(text, "mainapp/");
    for (const auto& entry : diff.needed) (void)delivery::IsHostFile(entry.path);
    (void)delivery::SumListedSizes(lines, diff.needed);
    for (const auto& line : lines) (void)delivery::ListedSize(line);
    return 0;
}
