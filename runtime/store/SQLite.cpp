/*
 * Stores text values by key in SQLite tables. Reads and writes pass a lambda to OnTable, which
 * finds or creates the table's cache entry; the lambda then borrows a prepared statement through
 * Table::Use, binds, steps, and gives it back reset when the InUse goes out of scope. Numeric and
 * boolean overloads convert to or from text and end in the string overloads. A connection must be
 * open first: Instance opens one itself, while a directly constructed store needs Open. Cached
 * entries belong to one connection, so Open and CloseDB drop them before the connection.
 */
#include "runtime/store/SQLite.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <system_error>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "runtime/store/SqliteDatabase.h"

namespace SQLiteExtension {

std::unique_ptr<SQLite> SQLite::_instance;

namespace {

// Shortest text that reads back as the same number, independent of the process locale: a value
// saved under one locale must still parse after the user switches language.
template <typename Number>
std::string NumberToText(Number value) {
    // Ample for the types used here: the longest shortest-form double, such as
    // -1.7976931348623157e+308, takes 24 characters, so the error code needs no check.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminator, so the length comes from the end pointer.
    return std::string(buffer, result.ptr);
}

template <typename Number>
Number ParseNumber(const std::string& text, const char* typeName) {
    Number value{};
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // "3000000000" read as a 32-bit integer ends here, with a message distinct from malformed
    // text.
    if (result.ec == std::errc::result_out_of_range) {
        throw std::invalid_argument("SQLite: \"" + text + "\" is out of range for " + typeName);
    }
    // The whole text must be consumed: "2.5" read as an integer stops at the dot and throws, as do
    // empty text and a leading space.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        throw std::invalid_argument("SQLite: \"" + text + "\" is not a " + typeName);
    }
    return value;
}

// Expects an already quoted name. The key column has no UNIQUE constraint, so one row per key
// depends on the transaction in SetValue.
std::string CreateSql(const std::string& table) {
    return "CREATE TABLE IF NOT EXISTS " + table + " (id INTEGER PRIMARY KEY, key TEXT, value TEXT);";
}

// The values index Table::statements, so kQueryCount has to stay last.
enum Query { kContain, kDelete, kUpdate, kInsert, kSelect, kClear, kQueryCount };

// The name is spliced in quoted because an SQL parameter cannot stand for a table. Parameter order
// differs: kUpdate takes value then key, kInsert key then value.
std::string QueryText(Query query, const std::string& table) {
    switch (query) {
        case kContain: return "SELECT COUNT(id) as c FROM " + table + " WHERE key = ?";
        case kDelete: return "DELETE FROM " + table + " WHERE key=?";
        case kUpdate: return "Update " + table + " SET value = ? where key = ?";
        case kInsert: return "INSERT INTO " + table + " (key, value) VALUES (?,?);";
        case kSelect: return "SELECT value FROM " + table + " WHERE key = ?";
        case kClear: return "DELETE FROM " + table;
        case kQueryCount: break;
    }
    throw std::logic_error("SQLite: unknown query");
}

// Leaves a cached statement ready for its next use, also when a step threw; a statement left
// mid-way would hold a read transaction open and keep the journal from being checkpointed.
class InUse {
public:
    explicit InUse(SqliteStatement& statement) : statement_(statement) {}
    ~InUse() { statement_.Reset(); }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
    SqliteStatement* operator->() { return &statement_; }

private:
    SqliteStatement& statement_;
};

}  // namespace

// Refers to the connection without owning it, so an entry must be destroyed before its database.
struct SQLite::Table {
    SqliteDatabase& db;
    std::string quoted;
    std::array<std::optional<SqliteStatement>, kQueryCount> statements{};

    InUse Use(Query query) {
        auto& slot = statements[query];
        // Prepared on first use. If Prepare throws, the slot stays empty and a later call tries
        // again.
        if (!slot) slot.emplace(db.Prepare(QueryText(query, quoted)));
        // Returned as a prvalue, which is built directly in the caller, so the non-copyable guard
        // resets the statement only once.
        return InUse(*slot);
    }
};

SQLite& SQLite::Instance() {
    if (!_instance) {
        auto store = std::make_unique<SQLite>();
        store->Open();
        // Published only after Open succeeded; if it throws, the next Instance() starts afresh.
        _instance = std::move(store);
    }
    return *_instance;
}

// References obtained earlier from Instance() dangle after this.
void SQLite::ResetInstance() { _instance.reset(); }

// Defaulted here rather than in the header because the unique_ptr members need Table and
// SqliteDatabase to be complete types.
SQLite::SQLite() = default;
SQLite::~SQLite() = default;

std::filesystem::path SQLite::DatabasePath() { return vanta::App().persistentDataPath / "data.db"; }

void SQLite::Open() {
    const std::filesystem::path path = DatabasePath();
    std::error_code ignored;
    // A failure here is not reported on its own: if the folder is still missing, opening the file
    // below throws.
    std::filesystem::create_directories(path.parent_path(), ignored);
    _tables.clear();
    // The old connection goes before the new one is tried, so a failed open leaves the store
    // closed.
    _db.reset();
    _db = std::make_unique<SqliteDatabase>(path);
    if (!_db->UseWriteAheadLog()) {
        vanta::Log::Warning("SQLite>>> " + path.string() + " keeps its rollback journal");
    }
    vanta::Log::Info("SQLite>>> open db" + path.string());
}

void SQLite::CloseDB() {
    _tables.clear();
    _db.reset();
}

SqliteDatabase& SQLite::Db() {
    if (!_db) throw std::runtime_error("SQLite: the database is closed");
    return *_db;
}

SQLite::Table& SQLite::Known(const std::string& tableName) {
    auto found = _tables.find(tableName);
    if (found != _tables.end()) return *found->second;
    // Quoting comes before Db(), so an invalid name throws invalid_argument even while the
    // database is closed.
    std::string quoted = QuoteIdentifier(tableName);
    SqliteDatabase& db = Db();
    db.Execute(CreateSql(quoted));
    auto table = std::make_unique<Table>(Table{db, std::move(quoted)});
    return *_tables.emplace(tableName, std::move(table)).first->second;
}

// Runs `run` on the table's cache entry. A table this connection created earlier may have been
// dropped from outside since; its statements then fail to re-prepare with an SQL error, and the
// table is created again and the operation run once more, exactly as a first use would.
template <typename Run>
auto SQLite::OnTable(const std::string& tableName, Run&& run) {
    // Taken before Known(), which would add the entry.
    const bool wasKnown = _tables.contains(tableName);
    try {
        return run(Known(tableName));
    } catch (const SqliteError& error) {
        // Only an SQL error on a previously cached table is retried; a busy or full database is
        // passed on.
        if (!wasKnown || !error.IsSqlError()) throw;
        // Without the erase, Known() would return the stale entry and skip CREATE TABLE. Unwinding
        // has already reset the statements and rolled back any transaction of the failed run.
        _tables.erase(tableName);
        return run(Known(tableName));
    }
}

void SQLite::CreateTable(const std::string& tableName) {
    const std::string table = QuoteIdentifier(tableName);
    // Runs even for a cached table, so one dropped from outside is restored.
    Db().Execute(CreateSql(table));
    Known(tableName);
}

void SQLite::DeleteTable(const std::string& tableName) {
    OnTable(tableName, [](Table& table) { table.Use(kClear)->Step(); });
}

bool SQLite::ContainKey(const std::string& tableName, const std::string& key) {
    return OnTable(tableName, [&key](Table& table) {
        InUse statement = table.Use(kContain);
        statement->Bind(1, key);
        // COUNT yields one row even for an absent key, hence the test on the number. A key whose
        // value is NULL counts as present.
        return statement->Step() && statement->ColumnInt64(0) > 0;
    });
}

void SQLite::Delete(const std::string& tableName, const std::string& key) {
    OnTable(tableName, [&key](Table& table) {
        InUse statement = table.Use(kDelete);
        statement->Bind(1, key);
        statement->Step();
    });
}

// Update when the key is present, insert otherwise. The update changing no row is the same test
// as counting the key's rows first, one statement fewer.
void SQLite::SetValue(const std::string& tableName, const std::string& key, const std::string& value) {
    OnTable(tableName, [&key, &value](Table& table) {
        // One write transaction around update-or-insert, so another host cannot insert the same
        // key between the two.
        SqliteTransaction transaction(table.db);
        {
            InUse update = table.Use(kUpdate);
            update->Bind(1, value).Bind(2, key);
            update->Step();
        }
        // sqlite counts matched rows even when the value is unchanged, so saving the same text
        // again gives 1 and inserts nothing.
        if (table.db.Changes() == 0) {
            InUse insert = table.Use(kInsert);
            insert->Bind(1, key).Bind(2, value);
            insert->Step();
        }
        transaction.Commit();
    });
}

// Without this overload a string literal would convert to bool and be stored as "1". A null
// pointer is stored as empty text.
void SQLite::SetValue(const std::string& tableName, const std::string& key, const char* value) {
    SetValue(tableName, key, std::string(value ? value : ""));
}
void SQLite::SetValue(const std::string& tableName, const std::string& key, int value) {
    SetValue(tableName, key, NumberToText(value));
}
void SQLite::SetValue(const std::string& tableName, const std::string& key, std::int64_t value) {
    SetValue(tableName, key, NumberToText(value));
}
void SQLite::SetValue(const std::string& tableName, const std::string& key, bool value) {
    SetValue(tableName, key, std::string(value ? "1" : "0"));
}
void SQLite::SetValue(const std::string& tableName, const std::string& key, float value) {
    // Formatted as a float, so 0.1f is stored as "0.1" and not with the extra digits of its double
    // value.
    SetValue(tableName, key, NumberToText(value));
}
void SQLite::SetValue(const std::string& tableName, const std::string& key, double value) {
    SetValue(tableName, key, NumberToText(value));
}

// One select answers both whether the key is present and its value.
std::optional<std::string> SQLite::GetValue(const std::string& tableName, const std::string& key,
                                            const std::string& defaultValue) {
    return OnTable(tableName, [&](Table& table) -> std::optional<std::string> {
        InUse statement = table.Use(kSelect);
        statement->Bind(1, key);
        if (!statement->Step()) return defaultValue;
        // Copied out before the guard resets the statement.
        std::optional<std::string> value = statement->ColumnText(0);
        if (!value) vanta::Log::Error("SQLITE>>" + tableName + "   Key:" + key + "   是Null数据");
        return value;
    });
}

std::optional<std::string> SQLite::GetValue(const std::string& tableName, const std::string& key,
                                            const char* defaultValue) {
    return GetValue(tableName, key, std::string(defaultValue ? defaultValue : ""));
}

// The default travels as text and is parsed like a stored value, so it applies only to an absent
// key; malformed text throws in the caller's parse.
std::string SQLite::RequireNumberText(const std::string& tableName, const std::string& key,
                                      const std::string& defaultText) {
    std::optional<std::string> text = GetValue(tableName, key, defaultText);
    if (!text) throw std::invalid_argument("SQLite: " + tableName + " key " + key + " holds no number (NULL)");
    return *text;
}

int SQLite::GetValue(const std::string& tableName, const std::string& key, int defaultValue) {
    return ParseNumber<int>(RequireNumberText(tableName, key, NumberToText(defaultValue)), "32-bit integer");
}
std::int64_t SQLite::GetValue(const std::string& tableName, const std::string& key, std::int64_t defaultValue) {
    return ParseNumber<std::int64_t>(RequireNumberText(tableName, key, NumberToText(defaultValue)),
                                     "64-bit integer");
}
float SQLite::GetValue(const std::string& tableName, const std::string& key, float defaultValue) {
    // Text saved from a double, such as "1e+300", is out of range here and throws.
    return ParseNumber<float>(RequireNumberText(tableName, key, NumberToText(defaultValue)), "float");
}
double SQLite::GetValue(const std::string& tableName, const std::string& key, double defaultValue) {
    return ParseNumber<double>(RequireNumberText(tableName, key, NumberToText(defaultValue)), "double");
}
bool SQLite::GetValue(const std::string& tableName, const std::string& key, bool defaultValue) {
    // Skips RequireNumberText, so NULL or text such as "true" reads as false without throwing.
    return GetValue(tableName, key, std::string(defaultValue ? "1" : "0")) == std::optional<std::string>("1");
}

}  // namespace SQLiteExtension
