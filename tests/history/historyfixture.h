#pragma once

// Runs of the tests' own making for the history window and its model: real
// databases in temporary folders, filled in one transaction.
#include "history/historystore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zentaro::testing {

inline constexpr char kThisMachine[] = "this-machine";
inline constexpr char kOtherMachine[] = "other-machine";
// 2026-12-01 00:00 UTC, and a minute, in microseconds.
inline constexpr std::int64_t kDay0 = 1796083200LL * 1000000;
inline constexpr std::int64_t kMinute = 60LL * 1000000;

inline history::Run FixtureRun(int minute, const std::string& type, bool multi, double millionOps,
                               const std::string& machine = kThisMachine) {
    history::Run run;
    run.startedUtcUs = kDay0 + minute * kMinute;
    run.testType = type;
    run.multiCore = multi;
    run.workers = multi ? 8 : 1;
    run.operations = 1000000000;
    run.testLength = 10;
    run.operationsPerSecond = millionOps * 1e6;
    run.elapsedSeconds = 1e9 / run.operationsPerSecond;
    run.rating = "Good";
    run.processorName = machine == kThisMachine ? "Test CPU 3000" : "Other CPU 9";
    run.baseClockMhz = 3000;
    run.operatingSystem = "Test OS";
    run.programVersion = "1.0";
    run.machineKey = machine;
    return run;
}

// n runs of this machine, a minute apart, the kinds taken in turn.
inline std::vector<history::Run> ManyRuns(int n) {
    static const char* const types[] = {"Default", "Integer Arithmetic", "Bitwise Logic"};
    std::vector<history::Run> runs;
    runs.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        runs.push_back(FixtureRun(i, types[i % 3], i % 2 == 1, 100.0 + (i % 17)));
    return runs;
}

} // namespace zentaro::testing
