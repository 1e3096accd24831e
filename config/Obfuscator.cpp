/*
 * Scrambles files with a one-byte XOR mask and restores them, marking the scrambled copy by a
 * suffix added to its name. Encoding walks folder trees and replaces each matching file; decoding
 * takes one name under the writable data folder and turns it back. Both directions share the key
 * and suffix held in State, so a file comes back intact only if both still have the values used to
 * encode it.
 */
#include "config/Obfuscator.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/io/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

struct Settings {
    std::uint8_t key = Obfuscator::kDefaultEncodeKey;
    std::string suffix{Obfuscator::kDefaultEncodedFileSuffix};
};

// The settings are built on first use, so code that runs during static initialization can call
// this too.
Settings& State() {
    static Settings settings;
    return settings;
}

// Directories are refused up front, because on some platforms opening one as a stream succeeds and
// only the read fails.
std::string ReadAllBytes(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        throw fs::filesystem_error("not a file", path, std::make_error_code(std::errc::is_a_directory));
    }
    // Clearing errno keeps an older error from being reported as the reason; if the open leaves it
    // at zero, a missing file is assumed.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int reason = errno ? errno : static_cast<int>(std::errc::no_such_file_or_directory);
        throw fs::filesystem_error("cannot open", path, std::error_code(reason, std::generic_category()));
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set the bad state, so this catches only real read
    // errors and not an empty or short file.
    if (in.bad()) throw fs::filesystem_error("cannot read", path, std::make_error_code(std::errc::io_error));
    return bytes;
}

// XOR is its own inverse, so the same call scrambles and restores: with key 0x0F, 0x41 becomes
// 0x4E and then 0x41 again. Key 0 leaves the bytes unchanged.
void Scramble(std::string& bytes, std::uint8_t key) {
    const char mask = static_cast<char>(key);
    for (char& byte : bytes) byte ^= mask;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Entries match the whole name, except that ".zip" also stands for every name with that ending.
// Another extension in the list, such as ".txt", would match only a file of exactly that name.
bool NameMatches(const std::string& name, const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& entry) {
        return name == entry || (entry == ".zip" && EndsWith(name, ".zip"));
    });
}

// A name under the writable data folder: relative and never climbing above it.
bool StaysInsideFolder(const fs::path& relative) {
    // A rooted path must be refused because joining it to the data folder would discard that
    // folder.
    if (relative.empty() || relative.has_root_path()) return false;
    // Normalizing first exposes hidden climbs: "a/../../b" becomes "../b" and is refused, while
    // "a/../b" becomes "b" and passes.
    const fs::path normal = relative.lexically_normal();
    return !normal.empty() && *normal.begin() != ".." && normal != ".";
}

}  // namespace

std::uint8_t Obfuscator::encode_key() { return State().key; }
void Obfuscator::SetEncodeKey(std::uint8_t key) { State().key = key; }
const std::string& Obfuscator::encoded_file_suffix() { return State().suffix; }

// With an empty suffix the scrambled path would equal the plain one, and EncodeFile would delete
// the file it had just written. The previous suffix stays in force.
bool Obfuscator::SetEncodedFileSuffix(std::string suffix) {
    if (suffix.empty()) {
        vanta::Log::Warning("Obfuscator: an empty suffix would overwrite the plain files; kept \"" +
                            State().suffix + "\"");
        return false;
    }
    State().suffix = std::move(suffix);
    return true;
}

void Obfuscator::ResetSettings() { State() = Settings{}; }

const std::vector<std::string>& Obfuscator::willEncodeFiles() {
    static const std::vector<std::string> names{"lua.zip", "mainapp.zip", "mainappraw.zip", ".zip"};
    return names;
}

fs::path Obfuscator::iOSDataRawPath() {
    return fs::path(vanta::App().dataPath.string() + "/../proj.ios_mac/Data/Raw");
}

fs::path Obfuscator::iOSDataRawPath_Release() {
    return fs::path(vanta::App().dataPath.string() + "/../Release/proj.ios_release/Data/Raw");
}

// Failures are logged and returned as false. If only the removal fails, the result is also false
// and both copies remain.
bool Obfuscator::EncodeFile(const fs::path& filepath) {
    vanta::Log::Info("####will encode file: " + filepath.string());
    try {
        std::string bytes = ReadAllBytes(filepath);
        Scramble(bytes, encode_key());
        fs::path scrambled = filepath;
        scrambled += encoded_file_suffix();
        // The scrambled copy is complete before the plain file goes.
        vanta::WriteFileAtomically(scrambled, bytes, "WriteBytes");
        fs::remove(filepath);
        return true;
    } catch (const std::exception& error) {
        vanta::Log::Warning(std::string("####encode file error: ") + error.what());
        return false;
    }
}

// Names are gathered before anything is encoded, since encoding adds and removes entries in the
// folder being listed. A listing error ends the gathering, but what was found is still processed.
void Obfuscator::EncodeDirectory(const fs::path& dirPath, const std::vector<std::string>& names) {
    std::error_code ec;
    if (!fs::is_directory(dirPath, ec)) return;

    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(dirPath, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        // The status of the link itself is read, so symbolic links are neither followed nor
        // encoded and cannot lead the recursion in a circle.
        const auto status = it->symlink_status(statusError);
        if (statusError) continue;
        if (fs::is_directory(status)) {
            folders.push_back(it->path());
        } else if (fs::is_regular_file(status)) {
            const std::string name = it->path().filename().string();
            // A copy that is already scrambled is never scrambled twice.
            if (NameMatches(name, names) && !EndsWith(name, encoded_file_suffix())) files.push_back(it->path());
        }
    }
    if (ec) vanta::Log::Warning("####encode file error: " + ec.message() + ": " + dirPath.string());

    // Directory order is unspecified; sorting makes the order of work and of the log repeatable.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const auto& file : files) EncodeFile(file);
    for (const auto& folder : folders) EncodeDirectory(folder, names);
}

void Obfuscator::EncodeDirectory() {
    EncodeDirectory(iOSDataRawPath(), willEncodeFiles());
    EncodeDirectory(iOSDataRawPath_Release(), willEncodeFiles());
}

// A name without the suffix returns false without a warning, but only after the file has been
// read, so an unreadable file is logged whatever its name.
bool Obfuscator::DecodeFile(const fs::path& filepath) {
    try {
        std::string bytes = ReadAllBytes(filepath);
        vanta::Log::Info("####will decode file: " + filepath.string());
        const std::string& suffix = encoded_file_suffix();
        const std::string pathText = filepath.string();
        if (!EndsWith(pathText, suffix)) return false;
        Scramble(bytes, encode_key());
        // Cutting the suffix gives back the original name: with ".x", "lua.zip.x" becomes
        // "lua.zip".
        const fs::path plain = pathText.substr(0, pathText.size() - suffix.size());
        vanta::WriteFileAtomically(plain, bytes, "WriteBytes");
        fs::remove(filepath);
        return true;
    } catch (const std::exception& error) {
        vanta::Log::Warning(std::string("####decode file error: ") + error.what());
        return false;
    }
}

// Takes the plain name and adds the suffix itself. Other platforms return at once, and a missing
// scrambled copy is no error, so repeating the call after a successful decode does nothing.
void Obfuscator::DecodeFiles(std::string_view filename) {
    if (vanta::App().platform != vanta::PlatformKind::IOS) return;
    const std::string scrambledName = std::string(filename) + encoded_file_suffix();
    if (!StaysInsideFolder(fs::path(scrambledName))) {
        vanta::Log::Warning("####decode file error: not a name inside the data folder: " + scrambledName);
        return;
    }
    vanta::Log::Info("####encodedFilename: " + scrambledName);
    const fs::path scrambledPath = vanta::App().persistentDataPath / scrambledName;
    std::error_code ec;
    if (!fs::exists(scrambledPath, ec)) return;
    vanta::Log::Info("####encodedFilePath: " + scrambledPath.string());
    DecodeFile(scrambledPath);
}
