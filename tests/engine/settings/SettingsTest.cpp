/*
 * Checks that a settings store keeps typed values under string keys, writes them to a JSON file
 * when saved, and copes with damaged or unwritable files. Each test works in a temporary folder of
 * its own. Opening a second store on the same path stands for a restart, since it sees only what
 * reached the disk. Log messages are collected through a subscription, so tests can also check
 * what was reported.
 */
#include "engine/core/Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() {
        if (std::getenv("VANTA_TEST_QUIET")) Log::SetEchoToStderr(false);
        // The process id and test name together keep test processes that run side by side out of
        // each other's folders.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() /
                 ("vanta-settings-" + std::to_string(::getpid()) + "-" + info->name());
        // A crashed run may have left a folder under the same name, as process ids get reused.
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "settings.json";
        // The callback captures the fixture, so the destructor has to unsubscribe before the line
        // list goes away.
        logId_ = Log::Subscribe([this](const LogLine& line) { logLines.push_back(line); });
    }
    ~SettingsTest() override {
        Log::Unsubscribe(logId_);
        fs::remove_all(folder);
    }

    // Binary mode keeps the bytes exactly as given, which the damaged-file cases rely on when they
    // compare contents.
    static void WriteFile(const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Type and fragment must match on the same line; two lines that each match one of them do not
    // count.
    bool Logged(LogType type, const std::string& fragment) const {
        for (const auto& line : logLines) {
            if (line.type == type && line.text.find(fragment) != std::string::npos) return true;
        }
        return false;
    }

    fs::path folder;
    fs::path file;
    std::vector<LogLine> logLines;

private:
    Log::SubscriptionId logId_ = 0;
};

TEST_F(SettingsTest, SavedValuesSurviveARestartAndUnsavedOnesDoNot) {
    {
        Settings store(file);
        store.SetInt("MiniVersion", 3);
        store.SetInt("lowest", std::numeric_limits<int>::min());
        store.SetFloat("volume", 0.25f);
        // JSON has no number for infinity or NaN, so these two check that the store has its own
        // way to keep them.
        store.SetFloat("infinite", std::numeric_limits<float>::infinity());
        store.SetFloat("nothing", std::numeric_limits<float>::quiet_NaN());
        store.SetString("language", "中文 \"quoted\"\n");
        store.SetString("empty", "");
        ASSERT_TRUE(store.Save());
        // The store goes out of scope without another Save, so this also shows that destroying it
        // does not write.
        store.SetInt("MiniVersion", 4);  // never saved
        store.SetString("unsaved", "x");
    }
    Settings restarted(file);
    EXPECT_EQ(restarted.GetInt("MiniVersion"), 3);
    EXPECT_EQ(restarted.GetInt("lowest"), std::numeric_limits<int>::min());
    // Exact comparison works because 0.25 is a power of two and has an exact binary form.
    EXPECT_EQ(restarted.GetFloat("volume"), 0.25f);
    EXPECT_EQ(restarted.GetFloat("infinite"), std::numeric_limits<float>::infinity());
    // NaN compares unequal even to itself, so an equality check would fail here.
    EXPECT_TRUE(std::isnan(restarted.GetFloat("nothing")));
    EXPECT_EQ(restarted.GetString("language"), "中文 \"quoted\"\n");
    // An empty string is a stored value and must not be taken for an absent key.
    EXPECT_TRUE(restarted.HasKey("empty"));
    EXPECT_FALSE(restarted.HasKey("unsaved"));
    // Nothing of the temporary file may remain after a successful save.
    EXPECT_FALSE(fs::exists(folder / "settings.json.tmp"));
}

TEST_F(SettingsTest, TypesAreKeptApart) {
    Settings store(file);
    store.SetInt("count", 5);
    store.SetFloat("ratio", 1.5f);
    store.SetString("name", "7");
    // One row per key with the result of each getter; -1, -1.0f and "none" are the fallbacks
    // passed in. The text "7" is not converted, so reading "name" as an int gives -1, not 7.
    struct Case {
        const char* key;
        int asInt;
        float asFloat;
        const char* asString;
    };
    for (const Case c : {Case{"count", 5, -1.0f, "none"}, Case{"ratio", -1, 1.5f, "none"}, Case{"name", -1, -1.0f, "7"},
                         Case{"missing", -1, -1.0f, "none"}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.GetInt(c.key, -1), c.asInt);
        EXPECT_EQ(store.GetFloat(c.key, -1.0f), c.asFloat);
        EXPECT_EQ(store.GetString(c.key, "none"), c.asString);
    }
    // Setting another type replaces the value; the old type no longer reads.
    store.SetString("count", "five");
    EXPECT_EQ(store.GetInt("count", -1), -1);
    EXPECT_EQ(store.GetString("count"), "five");
}

TEST_F(SettingsTest, DeletionsPersistOnceSaved) {
    {
        Settings store(file);
        store.SetInt("a", 1);
        store.SetInt("b", 2);
        store.SetInt("c", 3);
        ASSERT_TRUE(store.Save());
        store.DeleteKey("a");
        // The deletion shows in memory at once; the next block checks that it also reached the
        // file.
        EXPECT_FALSE(store.HasKey("a"));
        ASSERT_TRUE(store.Save());
    }
    {
        Settings store(file);
        EXPECT_FALSE(store.HasKey("a"));
        EXPECT_EQ(store.GetInt("b"), 2);
        // Both remaining keys go, b and c, which the last store confirms from disk.
        store.DeleteAll();
        EXPECT_FALSE(store.HasKey("b"));
        ASSERT_TRUE(store.Save());
    }
    Settings store(file);
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_FALSE(store.HasKey("c"));
}

TEST_F(SettingsTest, LeftoverTemporaryFileIsIgnored) {
    {
        Settings store(file);
        store.SetInt("kept", 9);
        ASSERT_TRUE(store.Save());
    }
    // A save that died halfway through writing its temporary file.
    WriteFile(folder / "settings.json.tmp", "{\"values\": {\"kept\": {\"int\": 1");
    Settings store(file);
    // The value comes from the real file; the torn temporary one holds a 1 for the same key.
    EXPECT_EQ(store.GetInt("kept"), 9);
    EXPECT_TRUE(logLines.empty());
    // Saving again must succeed even though a file already sits at the temporary path.
    store.SetInt("kept", 10);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Settings(file).GetInt("kept"), 10);
}

TEST_F(SettingsTest, UnreadableStoreLoadsEmptyAndIsKeptAside) {
    // The last case gives its length of 11 because it begins with a zero byte, which would
    // otherwise end the string at once and repeat the empty case.
    const std::string cases[] = {
        "{\"values\": {\"kept\": {\"int\": 1",  // torn
        "",                                     // truncated to nothing
        "[1, 2, 3]",                            // not ours
        std::string("\x00\xff\xfe garbage", 11),
    };
    for (const auto& content : cases) {
        SCOPED_TRACE(content);
        // Removes the copy from the previous round, so the existence check below proves that this
        // round made one.
        fs::remove(folder / "settings.json.corrupt");
        logLines.clear();
        WriteFile(file, content);

        Settings store(file);
        EXPECT_FALSE(store.HasKey("kept"));
        EXPECT_TRUE(Logged(LogType::Warning, "unreadable"));
        ASSERT_TRUE(fs::exists(folder / "settings.json.corrupt"));
        EXPECT_EQ(ReadFile(folder / "settings.json.corrupt"), content);

        store.SetInt("fresh", 1);
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(Settings(file).GetInt("fresh"), 1);
        // The new save must leave the set-aside copy alone, as it is all that remains of the old
        // content.
        EXPECT_EQ(ReadFile(folder / "settings.json.corrupt"), content);
    }
}

TEST_F(SettingsTest, MalformedEntriesAreSkippedAndTheRestIsRead) {
    // Each bad entry fails differently: a number above 2147483647, the largest 32-bit int; a bare
    // value without a type; two types at once; and a number stored as a string.
    WriteFile(file, R"({"values": {"good": {"int": 4}, "huge": {"int": 99999999999},
                       "typeless": 5, "two": {"int": 1, "string": "x"}, "wrong": {"string": 3}}})");
    Settings store(file);
    EXPECT_EQ(store.GetInt("good"), 4);
    for (const char* key : {"huge", "typeless", "two", "wrong"}) EXPECT_FALSE(store.HasKey(key)) << key;
    EXPECT_TRUE(Logged(LogType::Warning, "\"huge\""));
    // The file as a whole is valid JSON, so it is not set aside; only single entries are dropped.
    EXPECT_FALSE(fs::exists(folder / "settings.json.corrupt"));
}

TEST_F(SettingsTest, FailedSaveReportsAndLeavesTheOldStore) {
    {
        Settings store(file);
        store.SetInt("v", 1);
        ASSERT_TRUE(store.Save());
    }
    // A store whose folder is a regular file cannot be written.
    const fs::path blocker = folder / "blocker";
    WriteFile(blocker, "not a folder");
    // Opening a store at an unusable path does not fail by itself; the problem surfaces in Save,
    // as a false result and a logged error.
    Settings blocked(blocker / "settings.json");
    blocked.SetInt("v", 2);
    EXPECT_FALSE(blocked.Save());
    EXPECT_TRUE(Logged(LogType::Error, "could not save"));
    EXPECT_EQ(Settings(file).GetInt("v"), 1);
}

TEST_F(SettingsTest, CurrentOpensTheDefaultFileInTheWritableDataFolder) {
    // The application data is shared by the whole process, so the path is put back at the end.
    const fs::path saved = App().persistentDataPath;
    // The test never creates this subfolder itself, yet the save below has to succeed.
    App().persistentDataPath = folder / "data";
    // A current store opened earlier would keep its old path, so it is dropped before the new path
    // can take effect.
    Settings::ResetCurrent();
    Settings::Current().SetString("who", "current");
    EXPECT_EQ(Settings::Current().File(), folder / "data" / "settings.json");
    ASSERT_TRUE(Settings::Current().Save());
    // Forces the next call to read from disk instead of answering from memory.
    Settings::ResetCurrent();
    EXPECT_EQ(Settings::Current().GetString("who"), "current");
    // Dropped before the path is restored, so later tests do not get a store that points into the
    // removed folder.
    Settings::ResetCurrent();
    App().persistentDataPath = saved;
}

}  // namespace
}  // namespace vanta
