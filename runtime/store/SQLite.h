#pragma once
// The app's persistent key-value store: named tables of text values by text key, in the database
// file "data.db" of the writable data folder. Numbers and booleans are stored as text.
//
// Every operation creates its table when missing and goes straight to the database; no value is
// cached. The connection keeps each table's prepared statements and remembers which tables it has
// created, so a call costs the statements themselves; a table dropped behind the store's back is
// created again by the next call, as on first use. The database runs a write-ahead journal with
// synchronous=NORMAL: a write is durable once the call returns, across the process being killed.
// Another connection on the same file (a second host on one data folder) is waited for, up to
// SqliteDatabase::kBusyTimeout, and a write's update-or-insert of its key runs in one transaction,
// so two hosts never fail on each other's lock nor store one key twice. Main thread only.
//
// Errors: a failure of the database itself (disk full, corrupt or read-only file, closed
// connection) throws std::runtime_error with sqlite's message; a table name that cannot be an SQL
// identifier (empty, NUL byte) throws std::invalid_argument; a typed read of a text that is not a
// number of that type throws std::invalid_argument. Table names are always quoted and keys and values
// always bound, so no name, key or value can change what a statement does.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace SQLiteExtension {

class SqliteDatabase;

class SQLite {
public:
    // The one store; the first call opens the database (and throws when that fails).
    static SQLite& Instance();
    // Closes and forgets the store; the next Instance() opens the file again.
    static void ResetInstance();

    SQLite();
    ~SQLite();
    SQLite(const SQLite&) = delete;
    SQLite& operator=(const SQLite&) = delete;

    // (Re)opens the database file, creating the writable data folder when it is missing.
    void Open();
    void CloseDB();
    bool IsOpen() const { return _db != nullptr; }

    void CreateTable(const std::string& tableName);
    // Removes every row; the table stays.
    void DeleteTable(const std::string& tableName);
    bool ContainKey(const std::string& tableName, const std::string& key);
    void Delete(const std::string& tableName, const std::string& key);

    // Updates the key's value when present, inserts it otherwise.
    void SetValue(const std::string& tableName, const std::string& key, const std::string& value);
    void SetValue(const std::string& tableName, const std::string& key, const char* value);
    void SetValue(const std::string& tableName, const std::string& key, int value);
    void SetValue(const std::string& tableName, const std::string& key, std::int64_t value);
    void SetValue(const std::string& tableName, const std::string& key, bool value);
    void SetValue(const std::string& tableName, const std::string& key, float value);
    void SetValue(const std::string& tableName, const std::string& key, double value);

    // The stored text, or defaultValue when the key is absent; nothing when the stored cell is NULL
    // (logged as an error).
    std::optional<std::string> GetValue(const std::string& tableName, const std::string& key,
                                        const std::string& defaultValue);
    std::optional<std::string> GetValue(const std::string& tableName, const std::string& key,
                                        const char* defaultValue);
    int GetValue(const std::string& tableName, const std::string& key, int defaultValue);
    std::int64_t GetValue(const std::string& tableName, const std::string& key, std::int64_t defaultValue);
    float GetValue(const std::string& tableName, const std::string& key, float defaultValue);
    double GetValue(const std::string& tableName, const std::string& key, double defaultValue);
    // True exactly when the stored text is "1".
    bool GetValue(const std::string& tableName, const std::string& key, bool defaultValue);

    // "<writable data folder>/data.db".
    static std::filesystem::path DatabasePath();

private:
    std::string RequireNumberText(const std::string& tableName, const std::string& key,
                                  const std::string& defaultText);
    SqliteDatabase& Db();
    struct Table;
    // The table's cache entry, creating the table first when this connection has not yet.
    Table& Known(const std::string& tableName);
    template <typename Run>
    auto OnTable(const std::string& tableName, Run&& run);

    static std::unique_ptr<SQLite> _instance;
    std::unique_ptr<SqliteDatabase> _db;
    // Declared after _db: its statements are finalised before the connection closes.
    std::unordered_map<std::string, std::unique_ptr<Table>> _tables;
};

}  // namespace SQLiteExtension
