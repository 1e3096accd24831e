// Key-value store throughput: one SetValue plus one GetValue per iteration through the store, against
// the same work done with raw sqlite3 statements prepared once, on the same database file under the
// same journal settings (write-ahead log, synchronous=NORMAL). Prints both rates (median of 3 runs)
// and the store's share of the raw rate.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "bench/Figure.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "runtime/store/SQLite.h"

namespace {

namespace fs = std::filesystem;
// A small set of keys makes nearly all writes updates of existing rows and keeps the table from
// growing with the iteration count.
constexpr int kKeys = 64;

// Keys repeat every 64 calls: 0 and 64 both give "key0", and 130 gives "key2".
std::string KeyOf(std::int64_t i) { return "key" + std::to_string(i % kKeys); }

void BM_StoreSetGet(benchmark::State& state) {
    auto& store = SQLiteExtension::SQLite::Instance();
    std::int64_t i = 0;
    for (auto _ : state) {
        const std::string key = KeyOf(i);
        store.SetValue("bench", key, std::to_string(i));
        benchmark::DoNotOptimize(store.GetValue("bench", key, ""));
        ++i;
    }
    // One item is one set plus one get. This call produces the items_per_second counter that
    // RateReporter reads later.
    state.SetItemsProcessed(state.iterations());
}

// Opens its own connection to the store's database file and prepares the three statements outside
// the loop, so an iteration pays only for binding, stepping, resetting and copying strings.
void BM_RawPreparedSetGet(benchmark::State& state) {
    sqlite3* db = nullptr;
    const fs::path file = SQLiteExtension::SQLite::DatabasePath();
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    // The journal mode is stored in the database file, but synchronous belongs to the connection,
    // so it has to be set on this one too.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    // The key column has no index or uniqueness rule. Lookups scan the table, which stays at 64
    // rows because the loop inserts only after an update has matched nothing.
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS raw (id INTEGER PRIMARY KEY, key TEXT, value TEXT);", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "UPDATE raw SET value = ? WHERE key = ?", -1, &update, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO raw (key, value) VALUES (?,?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT value FROM raw WHERE key = ?", -1, &select, nullptr);
    std::int64_t i = 0;
    for (auto _ : state) {
        const std::string key = KeyOf(i);
        const std::string value = std::to_string(i);
        // The parameter order differs between the statements: the update takes value then key, the
        // insert key then value. There is no explicit transaction, so each write commits by
        // itself.
        sqlite3_bind_text(update, 1, value.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 2, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(update);
        sqlite3_reset(update);
        // Zero changed rows means the key doesn't exist yet. On a fresh table this holds for the
        // first 64 iterations; after that the update alone does the work.
        if (sqlite3_changes(db) == 0) {
            sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, value.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_bind_text(select, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(select) == SQLITE_ROW) {
            // SQLite owns the column text and may release it on the next reset, so it is copied
            // before the statement is reset.
            std::string read(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
            benchmark::DoNotOptimize(read);
        }
        sqlite3_reset(select);
        ++i;
    }
    // Statements must be finalized before closing, because sqlite3_close refuses to close a
    // connection that still has some open.
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

// Wall time: each write waits for the disk, which CPU time would hide.
BENCHMARK(BM_StoreSetGet)->UseRealTime()->Repetitions(3);
// Repetitions are also what make the library emit the median row; without them RateReporter would
// find no rate.
BENCHMARK(BM_RawPreparedSetGet)->UseRealTime()->Repetitions(3);

// Keeps each benchmark's rate so the ratio can be printed after the usual table.
class RateReporter : public benchmark::ConsoleReporter {
public:
    // Keeps only the median aggregate and files it under the bare function name, without the
    // suffixes for repetitions and real time, so main can look it up by that name. The runs then
    // go on to the normal console output.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            auto found = run.counters.find("items_per_second");
            if (found != run.counters.end()) rates[run.run_name.function_name] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    vanta::Log::SetEchoToStderr(false);
    const fs::path folder = fs::temp_directory_path() / ("vanta-kv-bench-" + std::to_string(getpid()));
    // Must be set before the benchmarks run, since they reach the store and its database path.
    vanta::App().persistentDataPath = folder;

    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // A benchmark left out by a command-line filter has no entry, so the lookup yields 0 and the
    // branch without figures is taken, which also avoids dividing by zero.
    const double store = reporter.rates["BM_StoreSetGet"];
    const double raw = reporter.rates["BM_RawPreparedSetGet"];
    if (store > 0 && raw > 0) {
        std::printf("store: %.0f set+get pairs/s\nraw prepared: %.0f set+get pairs/s\nstore/raw: %.2fx\n", store,
                    raw, store / raw);
        // Both limits must hold: 12,000 pairs/s against a raw 20,000 gives 0.6 and passes, while
        // against 30,000 it gives 0.4 and misses.
        vanta::bench::PrintFigure("kv SetValue+GetValue", vanta::bench::Format("%.0f pairs/s", store),
                                  vanta::bench::Format("%.0f pairs/s", raw), store / raw,
                                  ">= 10000 pairs/s and >= 0.5x", store >= 10000 && store / raw >= 0.5);
    } else {
        std::printf("figure kv SetValue+GetValue: no rate measured, missed\n");
    }
    // The store instance is dropped before the folder holding its data is deleted.
    SQLiteExtension::SQLite::ResetInstance();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
