/*
 * Tests a key-value store kept in an SQLite file: typed values, defaults, deletion, odd names,
 * sharing between connections, and survival of a restart or a kill. Most tests use the store
 * returned by Instance, which finds its file through the global persistent data path. The fixture
 * therefore redirects that path before the store is first used and resets the store around each
 * test. Many results are checked twice, through the store and through a raw connection to the same
 * file, so that stored rows are judged apart from the store's own reading of them.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "runtime/store/SQLite.h"
#include "tests/support/EngineHarness.h"

namespace {

namespace fs = std::filesystem;
using SQLiteExtension::SQLite;

// A fresh writable data folder per test; the store is closed before and after, so every test
// starts from a database file that does not exist yet.
class SQLiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("VANTA_TEST_QUIET")) vanta::Log::SetEchoToStderr(false);
        SQLite::ResetInstance();
        std::random_device device;
        // Two random numbers in the name keep test runs at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("vanta-kv-" + std::to_string(device()) + std::to_string(device()));
        saved_ = vanta::App().persistentDataPath;
        // The folder is only named here, not created, so the first use of the store also has to
        // create it.
        vanta::App().persistentDataPath = root_ / "persistent";
    }
    void TearDown() override {
        // The connection is closed before the folder is removed, so no database file is deleted
        // while this store still has it open.
        SQLite::ResetInstance();
        vanta::App().persistentDataPath = saved_;
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path DbFile() const { return root_ / "persistent" / "data.db"; }

    // Reads the file behind the store's back, on a connection of its own.
    std::int64_t RawCount(const std::string& sql) {
        // sqlite3_open creates a missing file, so a wrong path shows up as missing tables and not
        // as a failed open.
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(DbFile().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        // COUNT(*) cannot yield -1, so this value means that the query could not be prepared or
        // gave no row. A missing table is thus told apart from an empty one.
        std::int64_t count = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        // The statement goes first because sqlite3_close refuses to close a connection that still
        // has one. Finalizing a null statement does nothing.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, and for that the
    // return type must be void.
    void RawExec(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DbFile().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // The message is allocated by SQLite and must be released by it; a null pointer is
        // accepted when there was no error.
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // The name is pasted into the query unescaped, so it must not contain a single quote. The
    // result is 0 or 1.
    std::int64_t TableCount(const std::string& name) {
        return RawCount("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='" + name + "'");
    }

    vanta::test::LogRecorder log;
    fs::path root_;
    fs::path saved_;
};

TEST_F(SQLiteTest, FreshDatabaseGivesTheDefaultAndLeavesAnEmptyTableBehind) {
    auto& store = SQLite::Instance();
    EXPECT_EQ(store.GetValue("mainapp", "NextSceneName", ""), std::optional<std::string>(""));
    EXPECT_TRUE(log.Contains(vanta::LogType::Log, "SQLite>>> open db" + DbFile().string()));
    // Reading alone has created the table, yet the row count of zero below shows that the default
    // was handed back without being stored.
    EXPECT_EQ(TableCount("mainapp"), 1);
    EXPECT_EQ(RawCount("SELECT COUNT(*) FROM mainapp"), 0);
}

TEST_F(SQLiteTest, SetValueTwiceKeepsOneRowWithTheSecondValue) {
    auto& store = SQLite::Instance();
    store.SetValue("mainapp", "NextSceneName", "Menu");
    store.SetValue("mainapp", "NextSceneName", "Game");
    EXPECT_EQ(store.GetValue("mainapp", "NextSceneName", ""), std::optional<std::string>("Game"));
    // The raw count shows that the second write replaced the row; a second row with the same key
    // would make it 2.
    EXPECT_EQ(RawCount("SELECT COUNT(*) FROM mainapp WHERE key='NextSceneName'"), 1);
}

TEST_F(SQLiteTest, BooleanReadsTrueExactlyForTheTextOne) {
    auto& store = SQLite::Instance();
    // Each read of a stored flag passes the opposite value as default, so a store that ignored the
    // row would fail.
    store.SetValue("flags", "stored", true);
    EXPECT_TRUE(store.GetValue("flags", "stored", false));
    store.SetValue("flags", "stored", false);
    EXPECT_FALSE(store.GetValue("flags", "stored", true));
    EXPECT_TRUE(store.GetValue("flags", "absent", true)) << "the default comes back";

    // The default is true for all of these texts, so false can only come from the stored text.
    // Even \"01\" and \" 1\" count as false: the text is neither trimmed nor parsed as a number.
    for (const char* text : {"true", "True", "01", " 1", "", "2", "yes"}) {
        store.SetValue("flags", "text", std::string(text));
        EXPECT_FALSE(store.GetValue("flags", "text", true)) << '"' << text << '"';
    }
}

TEST_F(SQLiteTest, DeleteTableEmptiesItAndKeepsIt) {
    auto& store = SQLite::Instance();
    store.SetValue("mainapp", "a", 1);
    store.SetValue("mainapp", "b", 2);
    store.DeleteTable("mainapp");
    EXPECT_FALSE(store.ContainKey("mainapp", "a"));
    EXPECT_EQ(TableCount("mainapp"), 1);
}

TEST_F(SQLiteTest, DeleteRemovesOnlyThatKey) {
    auto& store = SQLite::Instance();
    store.SetValue("mainapp", "a", "x");
    store.SetValue("mainapp", "b", "y");
    store.Delete("mainapp", "a");
    EXPECT_FALSE(store.ContainKey("mainapp", "a"));
    EXPECT_TRUE(store.ContainKey("mainapp", "b"));
}

TEST_F(SQLiteTest, TypedValuesReadBackUnchanged) {
    auto& store = SQLite::Instance();
    // The default 7 is not among the values, so a lost write cannot pass for a successful one.
    for (int value : {0, -1, 42, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        store.SetValue("typed", "int", value);
        EXPECT_EQ(store.GetValue("typed", "int", 7), value);
    }
    for (std::int64_t value : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                               std::int64_t{-9000000000}}) {
        store.SetValue("typed", "long", value);
        // The type of the default selects the overload. A plain 7 would ask for an int, and these
        // values do not fit one.
        EXPECT_EQ(store.GetValue("typed", "long", std::int64_t{7}), value);
    }
    // Floating-point values are compared exactly, so the stored text has to carry enough digits to
    // give back the same bits.
    for (float value : {0.0f, 3.14159274f, -1.0e-30f, std::numeric_limits<float>::max()}) {
        store.SetValue("typed", "float", value);
        EXPECT_EQ(store.GetValue("typed", "float", 7.0f), value);
    }
    for (double value : {0.1, -2.5, 1.0e300, std::numeric_limits<double>::denorm_min()}) {
        store.SetValue("typed", "double", value);
        EXPECT_EQ(store.GetValue("typed", "double", 7.0), value);
    }
    // The last string needs its explicit length of 10, since a plain literal would end at the
    // embedded zero byte. It checks that neither writing nor reading stops there.
    for (const std::string& value : {std::string(), std::string("héllo 世界 🎮"), std::string("nul\0inside", 10)}) {
        store.SetValue("typed", "text", value);
        EXPECT_EQ(store.GetValue("typed", "text", "default"), std::optional<std::string>(value));
    }
}

TEST_F(SQLiteTest, NumbersAreStoredAsPlainDecimalText) {
    auto& store = SQLite::Instance();
    store.SetValue("typed", "int", -15);
    store.SetValue("typed", "long", std::int64_t{1} << 40);
    store.SetValue("typed", "bool", true);
    // A text default selects the text overload, which shows the stored characters themselves. The
    // 64-bit value is 2 to the power 40, written out in full.
    EXPECT_EQ(store.GetValue("typed", "int", ""), std::optional<std::string>("-15"));
    EXPECT_EQ(store.GetValue("typed", "long", ""), std::optional<std::string>("1099511627776"));
    EXPECT_EQ(store.GetValue("typed", "bool", ""), std::optional<std::string>("1"));
}

TEST_F(SQLiteTest, AbsentKeyGivesTheTypedDefault) {
    auto& store = SQLite::Instance();
    EXPECT_EQ(store.GetValue("typed", "none", -3), -3);
    // This default does not fit an int, so passing it through a narrower type would change it. The
    // double 0.1 below does the same for float.
    EXPECT_EQ(store.GetValue("typed", "none", std::int64_t{1} << 50), std::int64_t{1} << 50);
    EXPECT_EQ(store.GetValue("typed", "none", 0.25f), 0.25f);
    EXPECT_EQ(store.GetValue("typed", "none", 0.1), 0.1);
}

TEST_F(SQLiteTest, TypedReadOfTextThatIsNotThatNumberFails) {
    auto& store = SQLite::Instance();
    store.SetValue("typed", "word", "abc");
    store.SetValue("typed", "big", std::int64_t{3000000000});
    store.SetValue("typed", "half", "1.5");
    // The key exists, so the default plays no part: text that does not parse as the requested type
    // raises an error instead of falling back.
    EXPECT_THROW(store.GetValue("typed", "word", 0), std::invalid_argument);
    EXPECT_THROW(store.GetValue("typed", "word", 0.0), std::invalid_argument);
    // 3000000000 is above the int maximum of 2147483647, so the int read is refused while the
    // 64-bit read below succeeds.
    EXPECT_THROW(store.GetValue("typed", "big", 0), std::invalid_argument);
    EXPECT_EQ(store.GetValue("typed", "big", std::int64_t{0}), 3000000000);
    // The fraction is not dropped to give 1; the whole text has to be an integer.
    EXPECT_THROW(store.GetValue("typed", "half", 0), std::invalid_argument);
    EXPECT_EQ(store.GetValue("typed", "half", 0.0f), 1.5f);
}

TEST_F(SQLiteTest, QuotesInTableNamesAndSqlInKeysAreJustData) {
    auto& store = SQLite::Instance();
    store.SetValue("mainapp", "NextSceneName", "Menu");
    // This name holds both kinds of quote, so it works only if it is escaped as an identifier.
    // Pasted in as it stands, it would end the name early and could run the DROP.
    const std::string table = "odd\"name'; DROP TABLE mainapp; --";
    const std::string key = "'; DROP TABLE mainapp; --";
    store.SetValue(table, key, "value\"'; --");
    store.SetValue("mainapp", key, "also");

    EXPECT_EQ(store.GetValue(table, key, ""), std::optional<std::string>("value\"'; --"));
    EXPECT_EQ(store.GetValue("mainapp", key, ""), std::optional<std::string>("also"));
    EXPECT_EQ(store.GetValue("mainapp", "NextSceneName", ""), std::optional<std::string>("Menu"));
    // The two tables are mainapp and the oddly named one; an executed DROP would leave fewer.
    EXPECT_EQ(RawCount("SELECT COUNT(*) FROM sqlite_master WHERE type='table'"), 2);
    store.Delete(table, key);
    EXPECT_FALSE(store.ContainKey(table, key));
    // The same key was deleted from the other table only, so each table has its own set of keys.
    EXPECT_TRUE(store.ContainKey("mainapp", key));
}

TEST_F(SQLiteTest, TableNamesThatCannotBeIdentifiersAreRefused) {
    auto& store = SQLite::Instance();
    // The second name is eight characters long with a zero byte in the middle, and the explicit
    // length keeps the part after it.
    for (const std::string& name : {std::string(), std::string("main\0app", 8)}) {
        EXPECT_THROW(store.SetValue(name, "k", "v"), std::invalid_argument);
        EXPECT_THROW(store.GetValue(name, "k", ""), std::invalid_argument);
        EXPECT_THROW(store.ContainKey(name, "k"), std::invalid_argument);
        EXPECT_THROW(store.DeleteTable(name), std::invalid_argument);
    }
    // Names are refused before anything is created, so the schema is still empty after all these
    // calls.
    EXPECT_EQ(RawCount("SELECT COUNT(*) FROM sqlite_master"), 0);
}

TEST_F(SQLiteTest, NullCellIsLoggedAndGivesNothing) {
    auto& store = SQLite::Instance();
    // The raw insert needs an existing table, and it is used to place a NULL in the value column
    // directly.
    store.CreateTable("mainapp");
    RawExec("INSERT INTO mainapp (key, value) VALUES ('gone', NULL)");
    // A NULL cell differs from an absent key: the text read gives no value instead of the default.
    // Below, the flag read gives false although its default is true, and the int read throws.
    EXPECT_EQ(store.GetValue("mainapp", "gone", "default"), std::nullopt);
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "SQLITE>>mainapp   Key:gone   是Null数据"));
    EXPECT_FALSE(store.GetValue("mainapp", "gone", true));
    EXPECT_THROW(store.GetValue("mainapp", "gone", 0), std::invalid_argument);
}

TEST_F(SQLiteTest, ValuesSurviveARestart) {
    SQLite::Instance().SetValue("mainapp", "NextSceneName", "Level2");
    SQLite::Instance().SetValue("mainapp", "coins", std::int64_t{123456789012});
    SQLite::ResetInstance();
    // Instance is called anew after the reset, so these reads go through a store that has been
    // opened again from the file.
    EXPECT_EQ(SQLite::Instance().GetValue("mainapp", "NextSceneName", ""), std::optional<std::string>("Level2"));
    EXPECT_EQ(SQLite::Instance().GetValue("mainapp", "coins", std::int64_t{0}), 123456789012);
}

TEST_F(SQLiteTest, TwoHostsOnOneDatabaseFileWaitForEachOtherInsteadOfFailing) {
    // Two processes on one data folder each hold a connection of their own; here two stores on
    // two threads stand in for them.
    SQLite first;
    SQLite second;
    // Both stores are opened before the second thread starts, so only the writes compete with each
    // other.
    first.Open();
    second.Open();
    constexpr int kWrites = 60;
    auto writeAll = [](SQLite& store, const std::string& prefix, std::string& failure) {
        // An exception leaving the thread function would end the process, and so would one on the
        // main thread before the join. Each side therefore keeps its message in a string of its
        // own, read only after the join.
        try {
            for (int i = 0; i < kWrites; ++i) {
                store.SetValue("shared", prefix + std::to_string(i), i);
                // Both threads keep rewriting this one key, so its row is contended while the
                // prefixed keys are not.
                store.SetValue("shared", "last", prefix);
            }
        } catch (const std::exception& error) {
            failure = error.what();
        }
    };
    std::string firstFailure, secondFailure;
    std::thread other([&] { writeAll(second, "b", secondFailure); });
    writeAll(first, "a", firstFailure);
    other.join();
    EXPECT_EQ(firstFailure, "");
    EXPECT_EQ(secondFailure, "");
    // Each side writes 60 keys of its own, so 120 rows must be there and none may be lost to a
    // locked database.
    EXPECT_EQ(RawCount("SELECT COUNT(*) FROM shared WHERE key <> 'last'"), 2 * kWrites);
    EXPECT_EQ(RawCount("SELECT COUNT(*) FROM shared WHERE key = 'last'"), 1) << "the key stays unique";
    // The first store reads b59, which the second one wrote, and must get 59.
    EXPECT_EQ(first.GetValue("shared", "b" + std::to_string(kWrites - 1), 0), kWrites - 1);
}

// The connection caches statements and the tables it created; another connection dropping or
// emptying a table must look to every operation as it would on first use.
TEST_F(SQLiteTest, TableDroppedFromOutsideIsCreatedAgainByEveryOperation) {
    auto& store = SQLite::Instance();
    struct Case {
        const char* name;
        void (*run)(SQLite&);
        const char* afterwards;  // the value of "k" once the operation ran ("" when absent)
    };
    const Case cases[] = {
        {"GetValue", [](SQLite& s) { EXPECT_EQ(s.GetValue("t", "k", "dflt"), std::optional<std::string>("dflt")); }, ""},
        {"ContainKey", [](SQLite& s) { EXPECT_FALSE(s.ContainKey("t", "k")); }, ""},
        {"SetValue", [](SQLite& s) { s.SetValue("t", "k", "new"); }, "new"},
        {"Delete", [](SQLite& s) { s.Delete("t", "k"); }, ""},
        {"DeleteTable", [](SQLite& s) { s.DeleteTable("t"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These calls use each operation once, so that its statement and the table are already
        // known to the connection when the table is dropped. DeleteTable runs on another table
        // because it would empty this one.
        store.SetValue("t", "k", "old");
        store.GetValue("t", "k", "");
        store.ContainKey("t", "k");
        store.Delete("t", "other");
        store.DeleteTable("other");
        RawExec("DROP TABLE t");
        ASSERT_EQ(TableCount("t"), 0);
        c.run(store);
        // The table has to be counted before the next GetValue, since that call would create it by
        // itself.
        EXPECT_EQ(TableCount("t"), 1);
        EXPECT_EQ(store.GetValue("t", "k", ""), std::optional<std::string>(c.afterwards));
        // A first character of zero means an empty text, so no row is expected; only SetValue
        // leaves one.
        EXPECT_EQ(RawCount("SELECT COUNT(*) FROM t"), c.afterwards[0] ? 1 : 0);
    }
    // A row written from outside is seen at once: values are never cached.
    RawExec("INSERT INTO t (key, value) VALUES ('outside', 'seen')");
    EXPECT_EQ(store.GetValue("t", "outside", ""), std::optional<std::string>("seen"));
    store.SetValue("t", "outside", "updated");
    EXPECT_EQ(RawCount("SELECT COUNT(*) FROM t WHERE key='outside' AND value='updated'"), 1);
}

// The app may be killed at any moment: what SetValue returned from is on disk for the next start.
TEST_F(SQLiteTest, ValueWrittenJustBeforeTheProcessIsKilledIsThereOnTheNextStart) {
    SQLite::Instance().SetValue("mainapp", "before", "1");
    // The connection is closed before the fork, because an SQLite connection must not be carried
    // into a child process.
    SQLite::ResetInstance();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        auto& store = SQLite::Instance();
        for (int i = 0; i < 50; ++i) store.SetValue("mainapp", "k" + std::to_string(i), std::to_string(i * 7));
        store.SetValue("mainapp", "NextSceneName", "Level9");
        // This byte is sent only after every SetValue has returned, so the kill cannot come before
        // the writes.
        const char done = 'w';
        (void)!write(ready[1], &done, 1);
        // The child waits with its store still open, so no orderly close can help the data to
        // disk. Should it ever wake, _exit leaves without running the test program's own cleanup.
        pause();
        _exit(0);
    }
    // With the parent's write end closed, the read below returns 0 if the child dies early instead
    // of waiting for ever.
    close(ready[1]);
    char done = 0;
    ASSERT_EQ(read(ready[0], &done, 1), 1);
    close(ready[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting until the child is gone ensures that its file locks are released before the parent
    // opens the database.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // SQLite removes this journal when the last connection closes normally, so its presence also
    // shows that no such close took place.
    EXPECT_TRUE(fs::exists(DbFile().string() + "-wal")) << "the writes wait in the write-ahead journal";

    auto& store = SQLite::Instance();
    EXPECT_EQ(store.GetValue("mainapp", "NextSceneName", ""), std::optional<std::string>("Level9"));
    EXPECT_EQ(store.GetValue("mainapp", "before", ""), std::optional<std::string>("1"));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(store.GetValue("mainapp", "k" + std::to_string(i), 0), i * 7);
}

TEST_F(SQLiteTest, DatabaseFailuresReachTheCallerAsErrors) {
    {
        SCOPED_TRACE("corrupt file");
        fs::create_directories(DbFile().parent_path());
        std::ofstream(DbFile(), std::ios::binary) << std::string(4096, 'x');
        // Instance stands outside the try block, so opening the corrupt file has to succeed and
        // the error must come from the first operation.
        auto& store = SQLite::Instance();
        try {
            store.SetValue("mainapp", "k", "v");
            ADD_FAILURE() << "a corrupt file must not accept writes";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("not a database"), std::string::npos) << error.what();
        }
        store.CloseDB();
        EXPECT_THROW(store.GetValue("mainapp", "k", ""), std::runtime_error);
    }
    SQLite::ResetInstance();
    {
        SCOPED_TRACE("writable data folder is a file");
        fs::remove(DbFile());
        // This removes a folder only when it is empty, so the store must have left no other files
        // beside the database.
        fs::remove(DbFile().parent_path());
        std::ofstream(DbFile().parent_path()) << "not a folder";
        EXPECT_THROW(SQLite::Instance(), std::runtime_error);
        fs::remove(DbFile().parent_path());
        // The failed attempt must not leave a half-made store behind: once the obstacle is gone,
        // Instance has to start over and create the folder.
        EXPECT_NO_THROW(SQLite::Instance().SetValue("mainapp", "k", "v")) << "a later use opens again";
    }
}

}  // namespace
