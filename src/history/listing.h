#pragma once

// The kept runs as the history shows them, newest first, each beside its change
// against the previous run of its kind (machine, test type, single or multi-core):
// the same list for the window's table, the command line's listing and both
// exports.
#include "history/historystore.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zentaro::history {

struct ListedRun {
    Run run;
    // Against the previous run of its kind; nothing when there is none or
    // either speed is not a figure to compare.
    std::optional<double> change;
    // There is no earlier run of its kind at all.
    bool first = false;
};

// At most limit runs (all of them when limit is not above 0) after skipping
// offset, newest first. The earlier run a listed one is compared with is in
// the list itself unless the limit cut the list short: only then is the store
// asked, once per kind, so a page costs no more than a few indexed look-ups.
Answer<std::vector<ListedRun>> ListRuns(HistoryStore& store, const Filter& filter,
                                        std::int64_t limit = -1, std::int64_t offset = 0);

} // namespace zentaro::history
