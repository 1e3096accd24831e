#include "runtime/store/SqliteDatabase.h"

#include <sqlite3.h>

#include <stdexcept>
#include <utility>

namespace SQLiteExtension {

namespace {

std::string Describe(sqlite3* db, int code, std::string_view what) {
    std::string text = "SQLite: ";
    text += what;
    text += ": ";
    // The connection's message is the most specific one while it belongs to this failure.
    if (db && sqlite3_errcode(db) == code) {
        text += sqlite3_errmsg(db);
    } else {
        text += sqlite3_errstr(code);
    }
    return text;
}

}  // namespace

bool SqliteError::IsSqlError() const { return code_ == SQLITE_ERROR; }

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    if (!db_) throw std::runtime_error("SQLite: the database is not open");
    int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        throw SqliteError(code, Describe(db_, code, "prepare failed"));
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        db_ = std::exchange(other.db_, nullptr);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

void SqliteStatement::Fail(int code, std::string_view what) const { throw SqliteError(code, Describe(db_, code, what)); }

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    int code = sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (code != SQLITE_OK) Fail(code, "bind failed");
    return *this;
}

bool SqliteStatement::Step() {
    int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    Fail(code, "step failed");
}

void SqliteStatement::Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::optional<std::string> SqliteStatement::ColumnText(int column) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    const unsigned char* text = sqlite3_column_text(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    if (!text) {
        // A NULL pointer for a non-NULL cell means sqlite ran out of memory converting it.
        if (sqlite3_errcode(db_) == SQLITE_NOMEM) Fail(SQLITE_NOMEM, "reading a column failed");
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::int64_t SqliteStatement::ColumnInt64(int column) const { return sqlite3_column_int64(statement_, column); }

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file) : file_(file) {
    int code = sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        std::string text = Describe(db_, code, "cannot open " + file.string());
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(code, text);
    }
    sqlite3_extended_result_codes(db_, 0);
    // Another connection on the same file (a second host on one data folder) holds its lock only
    // for one short statement; waiting for it beats failing with "database is locked".
    sqlite3_busy_timeout(db_, static_cast<int>(kBusyTimeout.count()));
}

std::int64_t SqliteDatabase::Changes() const { return sqlite3_changes64(db_); }

bool SqliteDatabase::UseWriteAheadLog() {
    try {
        SqliteStatement mode = Prepare("PRAGMA journal_mode=WAL;");
        if (!mode.Step() || mode.ColumnText(0) != std::optional<std::string>("wal")) return false;
    } catch (const SqliteError&) {
        // A corrupt or foreign file: every later statement reports it where the caller can see it.
        return false;
    }
    Execute("PRAGMA synchronous=NORMAL;");
    return true;
}

SqliteDatabase::~SqliteDatabase() {
    // Statements are owned by their callers and finalised before the connection goes; close_v2
    // still defers the close safely if one outlives it.
    sqlite3_close_v2(db_);
}

SqliteStatement SqliteDatabase::Prepare(std::string_view sql) { return SqliteStatement(db_, sql); }

void SqliteDatabase::Execute(std::string_view sql) {
    SqliteStatement statement = Prepare(sql);
    while (statement.Step()) {
    }
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : db_(db) { db_.Execute("BEGIN IMMEDIATE"); }

SqliteTransaction::~SqliteTransaction() {
    if (!open_) return;
    try {
        db_.Execute("ROLLBACK");
    } catch (const std::exception&) {
        // sqlite may already have rolled back on the failure that brought us here.
    }
}

void SqliteTransaction::Commit() {
    db_.Execute("COMMIT");
    open_ = false;
}

std::string QuoteIdentifier(std::string_view name) {
    if (name.empty()) throw std::invalid_argument("SQLite: a table name must not be empty");
    if (name.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("SQLite: a table name must not contain a NUL byte");
    }
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '"';
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace SQLiteExtension
