#include "history/schema.h"

#include "history/historystore.h"

#include <array>

namespace zentaro::history {

namespace {

struct Step {
    int to;
    const char* statements;
};

// Only ever appended to: a database of every version before must come up to the
// newest through these steps. user_version cannot take a parameter, so each
// step sets its own number.
constexpr std::array<Step, 3> kSteps = {{
    {1, R"(CREATE TABLE runs(
              id INTEGER PRIMARY KEY,
              started_us INTEGER NOT NULL,
              source TEXT NOT NULL,
              test_type TEXT NOT NULL,
              multi_core INTEGER NOT NULL,
              workers INTEGER NOT NULL,
              operations INTEGER NOT NULL,
              test_length INTEGER NOT NULL,
              elapsed_s REAL NOT NULL,
              ops_per_s REAL NOT NULL,
              rating TEXT NOT NULL,
              processor TEXT NOT NULL,
              base_mhz INTEGER NOT NULL,
              current_mhz INTEGER NOT NULL,
              os TEXT NOT NULL,
              program_version TEXT NOT NULL,
              machine_key TEXT NOT NULL,
              UNIQUE(machine_key, started_us));
           PRAGMA user_version = 1;)"},
    // The kernel and the command line's readiness warnings; indexes for the
    // window's newest-first pages, filtered by kind and by machine.
    {2, R"(ALTER TABLE runs ADD COLUMN kernel TEXT NOT NULL DEFAULT '';
           ALTER TABLE runs ADD COLUMN warnings TEXT NOT NULL DEFAULT '';
           CREATE INDEX runs_started ON runs(started_us);
           CREATE INDEX runs_kind ON runs(test_type, multi_core, started_us);
           CREATE INDEX runs_machine_kind ON runs(machine_key, test_type, multi_core, started_us);
           PRAGMA user_version = 2;)"},
    // Stability tests: one row each, one row per sample (a reading the system
    // could not give is NULL, never 0) and per computation error. Sample and
    // error rows are keyed by their test, so a test's rows lie together and
    // read back in order without an index of their own. The 64-bit unsigned
    // values (errors' values, throttle counts) are kept as their bit patterns.
    {3, R"(CREATE TABLE stability_tests(
              id INTEGER PRIMARY KEY,
              started_us INTEGER NOT NULL,
              source TEXT NOT NULL,
              test_type TEXT NOT NULL,
              workers INTEGER NOT NULL,
              planned_s INTEGER NOT NULL,
              elapsed_s REAL NOT NULL,
              chunk_operations INTEGER NOT NULL,
              stopped_by_user INTEGER NOT NULL,
              verdict TEXT NOT NULL,
              verdict_text TEXT NOT NULL,
              processor TEXT NOT NULL,
              os TEXT NOT NULL,
              program_version TEXT NOT NULL,
              machine_key TEXT NOT NULL,
              UNIQUE(machine_key, started_us));
           CREATE INDEX stability_started ON stability_tests(started_us);
           CREATE TABLE stability_samples(
              test_id INTEGER NOT NULL,
              n INTEGER NOT NULL,
              elapsed_s REAL NOT NULL,
              ops_per_s REAL NOT NULL,
              slowest_per_s REAL NOT NULL,
              fastest_per_s REAL NOT NULL,
              clock_mhz INTEGER,
              temperature_c REAL,
              throttle_events INTEGER,
              PRIMARY KEY(test_id, n)) WITHOUT ROWID;
           CREATE TABLE stability_errors(
              test_id INTEGER NOT NULL,
              n INTEGER NOT NULL,
              worker INTEGER NOT NULL,
              elapsed_s REAL NOT NULL,
              expected INTEGER NOT NULL,
              computed INTEGER NOT NULL,
              PRIMARY KEY(test_id, n)) WITHOUT ROWID;
           PRAGMA user_version = 3;)"},
}};

static_assert(kSteps.back().to == HistoryStore::kSchemaVersion);

} // namespace

bool Migrate(sql::Connection& db, int from) {
    for (const Step& step : kSteps)
        if (step.to > from && !db.Execute(step.statements))
            return false;
    return true;
}

} // namespace zentaro::history
