/*
 * Turns a finished engine run into a history Run, copying its start time, source, workload name,
 * core mode, threads, operations, length, elapsed time, score and rating word.
 */
#include "keptrun.h"

#include "engine/rating.h"
#include "engine/workloads.h"

namespace zentaro::history {

Run KeptRun(const RunOutcome& outcome, Source source, int testLength, std::int64_t startedUtcUs) {
    Run run;
    run.startedUtcUs = startedUtcUs;
    run.source = source;
    const std::string_view type = WorkloadDisplayName(outcome.kind);
    // A kind without a display name is kept as "unknown", never as an empty test type.
    run.testType = type.empty() ? std::string("unknown") : std::string(type);
    run.multiCore = outcome.multiCore;
    run.workers = static_cast<int>(outcome.threads);
    run.operations = static_cast<std::int64_t>(outcome.operationCount);
    run.testLength = testLength;
    run.elapsedSeconds = outcome.elapsedSeconds;
    run.operationsPerSecond = outcome.score;
    run.rating = std::string(RatingWord(outcome.ratingValue()));
    return run;
}

} // namespace zentaro::history
