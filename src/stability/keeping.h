#pragma once

// A finished stability test as the results history keeps it.
#include "engine/sustained.h"
#include "engine/verdict.h"
#include "history/stabilityrecord.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace zentaro::stability {

// What the window knows of the test besides the engine's outcome.
struct TestFacts {
    std::int64_t startedUtcUs = 0;
    std::chrono::seconds planned{0}; // zero: until stopped
    std::string processorName;
    std::string operatingSystem;
    std::string programVersion;
    std::string machineKey;
};

// Whether the outcome measured anything: a sample or a wrong value. A test
// refused before it ran, or stopped before its first second, leaves nothing
// worth keeping.
bool WorthKeeping(const SustainedOutcome& outcome);

// The history's record of a test kept by the window, with the verdict's
// English text, as the command line keeps it.
history::StabilityTest RecordOf(const SustainedOutcome& outcome, const StabilityVerdict& verdict,
                                const TestFacts& facts);

} // namespace zentaro::stability
