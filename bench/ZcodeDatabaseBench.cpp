/*
 * Measures the adapter's lookup of a session's latest turn against the same SQL statement run
 * straight through SQLite's C API. Both read one temporary database, which is built on first use,
 * before the timed loops, and shared for the rest of the process. A lookup that finds no turn
 * aborts the program on either side, so an empty answer cannot pass for a fast one.
 */
#include "GlimAdapterZcode/Database/ZcodeDatabase.hpp"

#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "GlimTesting/TemporaryDirectory.hpp"
#include "bench/BudgetReporter.hpp"

namespace {

// ZCode's database with 200 sessions of 50 turns each, closed by its writer.
class Database {
public:
    // The local static is built once, by whichever benchmark asks first.
    static const Database& shared() {
        static const Database database;
        return database;
    }
    const std::string& path() const { return path_; }

private:
    Database() : path_(directory_.path("db.sqlite")) {
        sqlite3* connection = nullptr;
        if (sqlite3_open(path_.c_str(), &connection) != SQLITE_OK) std::abort();
        run(connection, "pragma journal_mode=wal");
        run(connection,
            "create table turn_usage (session_id text, status text, started_at integer, "
            "completed_at integer, error_type text)");
        run(connection, "create table session (id text primary key, title text)");
        // One transaction around all 200 × 50 = 10,000 inserts; without it each insert would be
        // committed on its own.
        run(connection, "begin");
        for (int session = 0; session < 200; ++session) {
            for (int turn = 0; turn < 50; ++turn) {
                // Turns lie 1000 apart and last 500: turn 3 runs from 4000 to 4500, and the last
                // one, turn 49, from 50,000 to 50,500.
                run(connection, "insert into turn_usage values ('session-" + std::to_string(session) +
                                    "', 'completed', " + std::to_string(1'000 + turn * 1'000) + ", " +
                                    std::to_string(1'500 + turn * 1'000) + ", null)");
            }
        }
        run(connection, "commit");
        // Closing the last connection moves the write-ahead log into the database file. The bare
        // reader needs that, as `immutable=1` makes it read the database file alone.
        sqlite3_close_v2(connection);
    }
    // Aborts on an error, so that no figures come from a half-built database.
    static void run(sqlite3* connection, const std::string& sql) {
        if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }

    // Declared before `path_`, which is initialized from it.
    glim::testing::TemporaryDirectory directory_{"glim-zcode-db-bench"};
    std::string path_;
};

// One of the names session-0 to session-199, from the middle of the table: 5850 rows are inserted
// before its own.
const std::string session = "session-117";

void BM_LatestTurn(benchmark::State& state) {
    const std::string& path = Database::shared().path();
    for (auto _ : state) {
        auto turn = glim::zcode::ZcodeDatabase::latestTurn(session, path);
        if (!turn) std::abort();
        benchmark::DoNotOptimize(turn);
    }
}

// The baseline: the same statement through the bare C API, opened the same way and closed after.
void BM_BareStatement(benchmark::State& state) {
    const std::string& path = Database::shared().path();
    const std::string uri = "file:" + path + "?mode=ro&immutable=1";
    for (auto _ : state) {
        sqlite3* connection = nullptr;
        // Without `SQLITE_OPEN_URI` the name might be taken as a plain file name, query part
        // included.
        if (sqlite3_open_v2(uri.c_str(), &connection,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                            nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_busy_timeout(connection, 250);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(connection, glim::zcode::ZcodeDatabase::latestTurnStatement, -1, &statement,
                           nullptr);
        sqlite3_bind_text(statement, 1, session.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) != SQLITE_ROW) std::abort();
        // The columns are read before the statement is finalized, because the text belongs to the
        // statement.
        benchmark::DoNotOptimize(sqlite3_column_int64(statement, 1));
        benchmark::DoNotOptimize(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close_v2(connection);
    }
}

BENCHMARK(BM_BareStatement);
BENCHMARK(BM_LatestTurn);

}  // namespace

// `latestTurn` within 1.5 times the bare statement, the two shuffled together: run in sequence,
// their order alone moved the ratio by half.
int main(int argc, char** argv) {
    return glim::bench::runAgainstBudgets(argc, argv, {{"BM_LatestTurn", "BM_BareStatement", 1.5}});
}
