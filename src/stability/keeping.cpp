/*
 * Turns a finished sustained run into what the results history stores. WorthKeeping is the gate
 * the window checks first, and RecordOf then copies the outcome, the verdict and the window's
 * facts into one history::StabilityTest whose source is the window.
 */
#include "stability/keeping.h"

#include "engine/workloads.h"
#include "history/historystore.h"

namespace zentaro::stability {

bool WorthKeeping(const SustainedOutcome& outcome) {
    // A Failed outcome is never kept, even with samples. For example, a Stopped run with one
    // sample is kept, while a Completed run with no samples and no errors is not.
    return outcome.status != SustainedOutcome::Status::Failed &&
           (!outcome.samples.empty() || !outcome.errors.empty());
}

history::StabilityTest RecordOf(const SustainedOutcome& outcome, const StabilityVerdict& verdict,
                                const TestFacts& facts) {
    history::StabilityTest test;
    test.startedUtcUs = facts.startedUtcUs;
    test.source = history::Source::Window;
    test.testType = std::string(WorkloadDisplayName(outcome.kind));
    test.workers = static_cast<int>(outcome.workers);
    // A planned zero stays zero in the record, for a test run until stopped.
    test.plannedSeconds = facts.planned.count();
    test.elapsedSeconds = outcome.elapsedSeconds;
    test.chunkOperations = static_cast<std::int64_t>(outcome.chunkOperations);
    // Only Stopped sets this; Completed leaves it false.
    test.stoppedByUser = outcome.status == SustainedOutcome::Status::Stopped;
    test.verdictKind = std::string(VerdictKindName(verdict.kind));
    test.verdictText = verdict.text;
    test.processorName = facts.processorName;
    test.operatingSystem = facts.operatingSystem;
    test.programVersion = facts.programVersion;
    test.machineKey = facts.machineKey;
    test.errors = outcome.errors;
    test.samples = outcome.samples;
    return test;
}

} // namespace zentaro::stability
