/*
 * Keeps typed key-value settings in memory and stores them as a JSON file. The constructor loads
 * the file, the getters and setters work on the map under a mutex, and changes reach the disk
 * through Save, which replaces the whole file. A dirty flag records whether the map has changed
 * since the last successful save. Current() opens one shared store on first use, guarded by a
 * second mutex.
 */
#include "engine/core/Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace vanta {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// JSON has no NaN or infinity; they are stored as texts so that a saved float reads back.
Json FloatToJson(float value) {
    // Dumped as a number, NaN or infinity would become null, which FloatFromJson rejects.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Widening to double is exact, so 0.1f is written as 0.10000000149011612 and narrows back to
    // the same float.
    return value;
}

bool FloatFromJson(const Json& json, float& out) {
    // Whole numbers count as well, so a plain 1 in the file is read as 1.0.
    if (json.is_number()) {
        out = static_cast<float>(json.get<double>());
        return true;
    }
    if (json.is_string()) {
        const auto& text = json.get_ref<const std::string&>();
        if (text == "nan") out = std::numeric_limits<float>::quiet_NaN();
        else if (text == "inf") out = std::numeric_limits<float>::infinity();
        else if (text == "-inf") out = -std::numeric_limits<float>::infinity();
        else return false;
        return true;
    }
    return false;
}

// Call right after the failing step, as later calls may overwrite errno.
std::string ErrnoText(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

// Writes `text` to `target` through a temporary file in the same folder. Empty on success, else
// what went wrong.
std::string WriteAtomically(const fs::path& target, const std::string& text) {
    std::error_code error;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), error);
    if (error) return "creating the folder: " + error.message();

    // rename() can replace the target in one step only within one file system, hence the same
    // folder.
    fs::path temporary = target;
    temporary += ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return ErrnoText("opening the temporary file");

    std::string failure;
    std::size_t written = 0;
    // write() may take fewer bytes than asked: if 60 of 100 go out, the next round starts at
    // offset 60 with 40 left. EINTR means a signal came before anything was written, so the same
    // write is tried again.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = ErrnoText("writing");
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the target name on an
    // incomplete file.
    if (failure.empty() && ::fsync(fd) != 0) failure = ErrnoText("flushing");
    // Closed even after a failure, but the first error is the one reported.
    if (::close(fd) != 0 && failure.empty()) failure = ErrnoText("closing");
    if (failure.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) failure = ErrnoText("renaming");
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        return failure;
    }
    // Make the rename itself durable; a folder that cannot be synced still holds a whole file.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return {};
}

}  // namespace

Settings::Settings(std::filesystem::path file) : file_(std::move(file)) { Load(); }

void Settings::Load() {
    std::error_code error;
    // No file yet is the normal first start: empty values and no warning.
    if (!fs::exists(file_, error)) return;
    if (!fs::is_regular_file(file_, error)) {
        Log::Warning("Settings: " + file_.string() + " is not a file; starting empty");
        return;
    }

    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        Log::Warning("Settings: cannot read " + file_.string() + "; starting empty");
        return;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    in.close();

    // With exceptions off, a syntax error gives a discarded value, handled below like a document
    // without a "values" object.
    const Json document = Json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
    const Json* values = nullptr;
    if (!document.is_discarded() && document.is_object()) {
        auto found = document.find("values");
        if (found != document.end() && found->is_object()) values = &*found;
    }
    if (!values) {
        // Moved aside so that the next Save does not overwrite content that may still be
        // recoverable. An earlier .corrupt file is replaced.
        fs::path aside = file_;
        aside += ".corrupt";
        fs::rename(file_, aside, error);
        Log::Warning("Settings: " + file_.string() + " is unreadable; starting empty" +
                     (error ? " (could not move it aside: " + error.message() + ")"
                            : ", the old file is kept as " + aside.string()));
        return;
    }

    for (const auto& [key, entry] : values->items()) {
        bool read = false;
        // An entry is an object with one member named after its type, such as {"int": 5}, which
        // keeps an int apart from a float. An entry that does not fit is skipped with a warning
        // and the rest still load.
        if (entry.is_object() && entry.size() == 1) {
            if (auto it = entry.find("int"); it != entry.end() && it->is_number_integer()) {
                const auto number = it->get<std::int64_t>();
                // An integer outside the range of int, such as 3000000000, is refused rather than
                // cut down.
                if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) {
                    values_[key] = static_cast<int>(number);
                    read = true;
                }
            } else if (auto it = entry.find("float"); it != entry.end()) {
                float number = 0.0f;
                if (FloatFromJson(*it, number)) {
                    values_[key] = number;
                    read = true;
                }
            } else if (auto it = entry.find("string"); it != entry.end() && it->is_string()) {
                values_[key] = it->get<std::string>();
                read = true;
            }
        }
        if (!read) Log::Warning("Settings: ignoring unreadable entry \"" + key + "\" in " + file_.string());
    }
}

// The type must match: a key stored as a float gives defaultValue here, not a converted number.
// The other getters do likewise.
int Settings::GetInt(std::string_view key, int defaultValue) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const int* value = std::get_if<int>(&it->second);
    return value ? *value : defaultValue;
}

float Settings::GetFloat(std::string_view key, float defaultValue) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const float* value = std::get_if<float>(&it->second);
    return value ? *value : defaultValue;
}

std::string Settings::GetString(std::string_view key, std::string_view defaultValue) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(defaultValue);
    const std::string* value = std::get_if<std::string>(&it->second);
    return value ? *value : std::string(defaultValue);
}

void Settings::SetInt(std::string_view key, int value) {
    std::lock_guard lock(mutex_);
    // Replaces a value of another type as well, and the store becomes dirty even when the value is
    // the same as before.
    values_.insert_or_assign(std::string(key), value);
    dirty_ = true;
}

void Settings::SetFloat(std::string_view key, float value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), value);
    dirty_ = true;
}

void Settings::SetString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), std::string(value));
    dirty_ = true;
}

bool Settings::HasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

void Settings::DeleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
}

void Settings::DeleteAll() {
    std::lock_guard lock(mutex_);
    // Clearing an empty store changes nothing, so it calls for no write.
    if (!values_.empty()) dirty_ = true;
    values_.clear();
}

// Holds the mutex through the disk write, so getters and setters on other threads wait until it
// ends.
bool Settings::Save() {
    std::lock_guard lock(mutex_);
    std::error_code error;
    // Clean values are still written when the file is missing, for example after Load moved a
    // corrupt one aside.
    if (!dirty_ && fs::exists(file_, error)) return true;

    Json values = Json::object();
    for (const auto& [key, value] : values_) {
        // The double braces make a one-member object, the form Load expects.
        if (const int* number = std::get_if<int>(&value)) values[key] = {{"int", *number}};
        else if (const float* real = std::get_if<float>(&value)) values[key] = {{"float", FloatToJson(*real)}};
        else values[key] = {{"string", std::get<std::string>(value)}};
    }
    const Json document = {{"values", std::move(values)}};
    // Texts that are not UTF-8 are written with replacement characters rather than failing the save.
    const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";

    const std::string failure = WriteAtomically(file_, text);
    if (!failure.empty()) {
        Log::Error("Settings: could not save " + file_.string() + " (" + failure + ")");
        return false;
    }
    // Cleared only after success, so a failed save is tried again by the next call.
    dirty_ = false;
    return true;
}

namespace {
// A function-local static is made on first use, so Current() does not depend on the order in which
// globals are set up.
std::mutex& CurrentMutex() {
    static std::mutex mutex;
    return mutex;
}
std::unique_ptr<Settings>& CurrentStore() {
    static std::unique_ptr<Settings> store;
    return store;
}
}  // namespace

Settings& Settings::Current() {
    std::lock_guard lock(CurrentMutex());
    auto& store = CurrentStore();
    // The path is read once, when the store is made, so persistentDataPath must be set before
    // then.
    if (!store) store = std::make_unique<Settings>(App().persistentDataPath / kDefaultFileName);
    return *store;
}

void Settings::SaveCurrentIfOpen() {
    std::lock_guard lock(CurrentMutex());
    // Does not open a store just to save it. CurrentMutex is taken before the store's own mutex;
    // taking them in the other order elsewhere could deadlock.
    if (auto& store = CurrentStore()) store->Save();
}

// References obtained from Current() dangle after this. It does not call Save itself, and the next
// Current() loads the file anew.
void Settings::ResetCurrent() {
    std::lock_guard lock(CurrentMutex());
    CurrentStore().reset();
}

}  // namespace vanta
