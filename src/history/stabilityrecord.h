#pragma once

// A finished stability test as the results history keeps it: what was run, how
// it ended, its verdict, and every sample it took. The samples and computation
// errors are the engine's own types, so the window and the command line hand
// over what the sustained run gave them without copying field by field.
#include "engine/sustained.h"
#include "engine/verdict.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentaro::history {

enum class Source;

struct StabilityTest {
    std::int64_t id = 0;           // the store's number for it; set when read, ignored when kept
    std::int64_t startedUtcUs = 0; // microseconds since 1970-01-01 00:00 UTC
    Source source{};
    std::string testType; // the test type's English name, as the menu says it
    int workers = 1;
    std::int64_t plannedSeconds = 0; // the duration asked for; 0: until stopped
    double elapsedSeconds = 0;
    std::int64_t chunkOperations = 0;
    bool stoppedByUser = false;
    std::string verdictKind; // one of VerdictKindName's words
    std::string verdictText; // the verdict in plain English, as shown at the end
    std::string processorName;
    std::string operatingSystem;
    std::string programVersion;
    std::string machineKey; // MachineKey() of the machine it ran on
    std::vector<ComputationError> errors;
    // Oldest first. Empty in a listing; StabilitySamples gives them.
    std::vector<SustainedSample> samples;

    bool operator==(const StabilityTest&) const = default;
};

} // namespace zentaro::history
