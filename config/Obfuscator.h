#pragma once
// Scrambling of the content archives packed into an iOS app: every byte exclusive-or one key byte,
// the scrambled file named after the plain one plus a suffix. The operation is its own inverse.
// The build side (vanta-pack) scrambles with EncodeFile / EncodeDirectory; the app restores the
// copies it extracted into the writable data folder with DecodeFiles. Both sides must use the same
// key and suffix, so these are settings rather than constants.
//
// Failures are logged as warnings and leave the files as they were; the scrambled output is written
// to a temporary file and moved into place, so no half-written archive is ever left behind.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class Obfuscator {
public:
    Obfuscator() = delete;

    static constexpr std::uint8_t kDefaultEncodeKey = 0xA7;
    static constexpr std::string_view kDefaultEncodedFileSuffix = ".vantaenc";

    static std::uint8_t encode_key();
    static void SetEncodeKey(std::uint8_t key);
    static const std::string& encoded_file_suffix();
    // An empty suffix would make the scrambled name equal the plain one, so it is refused (false).
    static bool SetEncodedFileSuffix(std::string suffix);
    // Back to the default key and suffix.
    static void ResetSettings();

    // "lua.zip", "mainapp.zip", "mainappraw.zip", ".zip" (the last matches every name ending so).
    static const std::vector<std::string>& willEncodeFiles();
    // The build machine's iOS data folders, beside the app's install data path.
    static std::filesystem::path iOSDataRawPath();
    static std::filesystem::path iOSDataRawPath_Release();

    // Replaces the plain file by its scrambled copy (path + suffix). True when done.
    static bool EncodeFile(const std::filesystem::path& filepath);
    // Scrambles the matching regular files of the folder, then of each subfolder, depth first.
    // A missing folder does nothing; links are not followed.
    static void EncodeDirectory(const std::filesystem::path& dirPath, const std::vector<std::string>& names);
    // Both build-machine folders with willEncodeFiles().
    static void EncodeDirectory();

    // Restores a scrambled file (its path ends with the suffix) under the plain name, replacing a
    // file of that name, and deletes the scrambled one. Any other path is read but left alone.
    // True when a plain file was written.
    static bool DecodeFile(const std::filesystem::path& filepath);
    // On iOS only: restores <writable data folder>/<filename + suffix> when it exists. The name is
    // relative to that folder and may not leave it.
    static void DecodeFiles(std::string_view filename);
};
