#pragma once

// What a test may put in place of a stability test's timing and work, so that
// a minute passes in milliseconds; the program leaves all of it empty.
#include "engine/run.h"
#include "engine/sustained.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace zentaro::stability {

struct RunSeams {
    // The run's clock and the sampler's wait: a scripted clock that the wait
    // moves on makes each second pass at once.
    MonotonicClock clock;
    std::function<void(std::chrono::nanoseconds)> sleepFor;
    // Operations per chunk instead of a quarter of a second's worth.
    std::uint64_t chunkOperations = 0;
    // The workload's call, for one that computes a wrong value.
    WorkloadCall workload;
};

} // namespace zentaro::stability
