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
constexpr std::array<Step, 2> kSteps = {{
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
