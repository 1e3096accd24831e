#include "runtime/store/SQLite.h"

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
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

template <typename Number>
Number ParseNumber(const std::string& text, const char* typeName) {
    Number value{};
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        throw std::invalid_argument("SQLite: \"" + text + "\" is out of range for " + typeName);
    }
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        throw std::invalid_argument("SQLite: \"" + text + "\" is not a " + typeName);
    }
    return value;
}

std::string CreateSql(const std::string& table) {
    return "CREATE TABLE IF NOT EXISTS " + table + " (id INTEGER PRIMARY KEY, key TEXT, value TEXT);";
}

}  // namespace

SQLite& SQLite::Instance() {
    if (!_instance) {
        auto store = std::make_unique<SQLite>();
        store->Open();
        _instance = std::move(store);
    }
    return *_instance;
}

void SQLite::ResetInstance() { _instance.reset(); }

SQLite::SQLite() = default;
SQLite::~SQLite() = default;

std::filesystem::path SQLite::DatabasePath() { return vanta::App().persistentDataPath / "data.db"; }

void SQLite::Open() {
    const std::filesystem::path path = DatabasePath();
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    _db.reset();
    _db = std::make_unique<SqliteDatabase>(path);
    vanta::Log::Info("SQLite>>> open db" + path.string());
}

void SQLite::CloseDB() { _db.reset(); }

SqliteDatabase& SQLite::Db() {
    if (!_db) throw std::runtime_error("SQLite: the database is closed");
    return *_db;
}

void SQLite::CreateTable(const std::string& tableName) { Db().Execute(CreateSql(QuoteIdentifier(tableName))); }

void SQLite::DeleteTable(const std::string& tableName) {
    const std::string table = QuoteIdentifier(tableName);
    Db().Execute(CreateSql(table));
    Db().Execute("DELETE FROM " + table);
}

bool SQLite::ContainKey(const std::string& tableName, const std::string& key) {
    const std::string table = QuoteIdentifier(tableName);
    Db().Execute(CreateSql(table));
    auto statement = Db().Prepare("SELECT COUNT(id) as c FROM " + table + " WHERE key = ?");
    statement.Bind(1, key);
    return statement.Step() && statement.ColumnInt64(0) > 0;
}

void SQLite::Delete(const std::string& tableName, const std::string& key) {
    const std::string table = QuoteIdentifier(tableName);
    Db().Execute(CreateSql(table));
    auto statement = Db().Prepare("DELETE FROM " + table + " WHERE key=?");
    statement.Bind(1, key);
    statement.Step();
}

void SQLite::SetValue(const std::string& tableName, const std::string& key, const std::string& value) {
    const std::string table = QuoteIdentifier(tableName);
    SqliteTransaction transaction(Db());
    Db().Execute(CreateSql(table));
    if (ContainKey(tableName, key)) {
        auto statement = Db().Prepare("Update " + table + " SET value = ? where key = ?");
        statement.Bind(1, value).Bind(2, key);
        statement.Step();
    } else {
        auto statement = Db().Prepare("INSERT INTO " + table + " (key, value) VALUES (?,?);");
        statement.Bind(1, key).Bind(2, value);
        statement.Step();
    }
    transaction.Commit();
}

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
    SetValue(tableName, key, NumberToText(value));
}
void SQLite::SetValue(const std::string& tableName, const std::string& key, double value) {
    SetValue(tableName, key, NumberToText(value));
}

std::optional<std::string> SQLite::GetValue(const std::string& tableName, const std::string& key,
                                            const std::string& defaultValue) {
    const std::string table = QuoteIdentifier(tableName);
    Db().Execute(CreateSql(table));
    if (!ContainKey(tableName, key)) return defaultValue;
    auto statement = Db().Prepare("SELECT value FROM " + table + " WHERE key = ?");
    statement.Bind(1, key);
    if (!statement.Step()) return std::nullopt;
    std::optional<std::string> value = statement.ColumnText(0);
    if (!value) vanta::Log::Error("SQLITE>>" + tableName + "   Key:" + key + "   是Null数据");
    return value;
}

std::optional<std::string> SQLite::GetValue(const std::string& tableName, const std::string& key,
                                            const char* defaultValue) {
    return GetValue(tableName, key, std::string(defaultValue ? defaultValue : ""));
}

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
    return ParseNumber<float>(RequireNumberText(tableName, key, NumberToText(defaultValue)), "float");
}
double SQLite::GetValue(const std::string& tableName, const std::string& key, double defaultValue) {
    return ParseNumber<double>(RequireNumberText(tableName, key, NumberToText(defaultValue)), "double");
}
bool SQLite::GetValue(const std::string& tableName, const std::string& key, bool defaultValue) {
    return GetValue(tableName, key, std::string(defaultValue ? "1" : "0")) == std::optional<std::string>("1");
}

}  // namespace SQLiteExtension
