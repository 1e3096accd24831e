#pragma once
// A thin owner of one sqlite3 connection and its statements. Every failure of the library becomes a
// std::runtime_error carrying sqlite's own message, so callers above never see a result code.
// Only code in runtime/store includes this header; the store's public header does not.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace SQLiteExtension {

// A failure of the library, with its primary result code (SQLITE_ERROR, SQLITE_FULL, ...).
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }
    // SQLITE_ERROR: the statement does not fit the schema (a missing table, for one).
    bool IsSqlError() const;

private:
    int code_;
};

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1, as in SQL. The text is copied; it may hold any bytes.
    SqliteStatement& Bind(int index, std::string_view text);
    // True while a row is available, false once the statement is done.
    bool Step();
    // Ready to run again with new bindings.
    void Reset();

    // nullopt when the cell is NULL.
    std::optional<std::string> ColumnText(int column) const;
    std::int64_t ColumnInt64(int column) const;

private:
    [[noreturn]] void Fail(int code, std::string_view what) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase {
public:
    // How long a statement waits for another connection's lock before it fails as busy.
    static constexpr std::chrono::milliseconds kBusyTimeout{5000};

    // Opens (creating when missing) the database file for reading and writing.
    explicit SqliteDatabase(const std::filesystem::path& file);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    SqliteStatement Prepare(std::string_view sql);
    // Runs one statement without parameters to its end.
    void Execute(std::string_view sql);
    // Rows changed by the last INSERT, UPDATE or DELETE on this connection.
    std::int64_t Changes() const;
    // Write-ahead journal with synchronous=NORMAL: a committed write survives the process being
    // killed, and a write costs no journal file and no flush of the main file. False (and the
    // connection left on its defaults) when the file refuses the journal mode.
    bool UseWriteAheadLog();

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
};

// A write transaction that takes the file's write lock at once (BEGIN IMMEDIATE), so a
// read-then-write of one key cannot interleave with another connection's. Rolled back unless
// Commit() ran.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void Commit();

private:
    SqliteDatabase& db_;
    bool open_ = true;
};

// `name` as an SQL identifier: in double quotes, inner double quotes doubled. Throws
// std::invalid_argument for names no quoting can carry (empty, or holding a NUL byte).
std::string QuoteIdentifier(std::string_view name);

}  // namespace SQLiteExtension
