#pragma once

// What a completed run of the engine becomes in the history: the window and the
// command line keep the same figures the same way.
#include "engine/run.h"
#include "history/historystore.h"

#include <cstdint>

namespace zentaro::history {

// The run's own fields (when, what, how fast, its rating); the machine's (its
// processor, clocks, system, version, key, warnings) are the caller's to add.
Run KeptRun(const RunOutcome& outcome, Source source, int testLength, std::int64_t startedUtcUs);

} // namespace zentaro::history
