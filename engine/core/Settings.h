#pragma once
// The persistent settings store: integers, floats and texts by key, kept in one JSON file.
//
// Values live in memory; `Save()` writes them. What was set but not saved is gone after a restart,
// as on a device; the engine saves when the application pauses or quits.
//
// The file is written atomically: the new content goes to "<file>.tmp" in the same folder, is
// flushed to disk, and then renamed over the store, so the store is always either the old or the
// new content. A temporary file left by an interrupted save is ignored. A store that cannot be read
// loads as empty with a warning, and is moved aside to "<file>.corrupt" so that the next save does
// not destroy what might still be recovered.
//
// A key holds one value of one type; setting another type replaces it. A getter of another type
// than the stored one returns its default.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace vanta {

class Settings {
public:
    // Opens (or prepares to create) the store at `file`.
    explicit Settings(std::filesystem::path file);

    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes the store when something changed since the last load or save. False (with an error
    // logged) when the file could not be written; the previous file is then left as it was.
    bool Save();

    const std::filesystem::path& File() const { return file_; }

    // The process's store: "settings.json" in the writable data folder, opened on first use.
    static Settings& Current();
    // Forgets the process's store without saving (tests: the next Current() reopens the file).
    static void ResetCurrent();
    // Saves the process's store when it has been opened; the engine calls this when the app
    // pauses or quits, as a device's preferences are kept.
    static void SaveCurrentIfOpen();

    static constexpr const char* kDefaultFileName = "settings.json";

private:
    using Value = std::variant<int, float, std::string>;

    void Load();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, Value, std::less<>> values_;
    bool dirty_ = false;
};

}  // namespace vanta
