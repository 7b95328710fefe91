// The stability test's cost: a sustained run (chunks of a quarter second, every
// value checked, a sample each second) beside one long run of the same workload
// over the same total work, in one repetition, one after the other.
//
//   build/bench/bench_sustained --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// "sustained_Mops" is the mean of the run's samples (what the stability test
// shows), "long_Mops" the score of one run of as many operations per worker as
// the sustained run completed, "ratio" the first over the second: the target is
// 99 % or more. Compare the medians.
#include "engine/run.h"
#include "engine/sustained.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

using namespace zentaro;

namespace {

constexpr std::chrono::seconds kDuration{5};

void BM_SustainedBesideLongRun(benchmark::State& state, WorkloadKind kind) {
    const unsigned workers =
        state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : 1u;
    double sustained = 0;
    double longRun = 0;
    for (auto _ : state) {
        SustainedRequest request;
        request.kind = kind;
        request.workers = workers;
        request.duration = kDuration;
        const SustainedOutcome outcome = RunSustained(request, std::make_shared<SustainedHandle>());
        if (outcome.status != SustainedOutcome::Status::Completed || outcome.samples.empty()) {
            state.SkipWithError(outcome.error.empty() ? "the sustained run did not complete"
                                                      : outcome.error.c_str());
            return;
        }
        double sum = 0;
        for (const SustainedSample& sample : outcome.samples)
            sum += sample.operationsPerSecond;
        sustained = sum / static_cast<double>(outcome.samples.size());

        RunRequest run;
        run.kind = kind;
        run.operationCount = outcome.totalOperations / workers;
        const RunOutcome one = RunMultiCore(run, workers, MakeRunHandle(run, workers));
        if (!one.hasResult()) {
            state.SkipWithError("the long run did not complete");
            return;
        }
        longRun = one.score;
        state.SetIterationTime(outcome.elapsedSeconds + one.elapsedSeconds);
    }
    state.counters["workers"] = workers;
    state.counters["sustained_Mops"] = sustained / 1e6;
    state.counters["long_Mops"] = longRun / 1e6;
    state.counters["ratio"] = longRun > 0 ? sustained / longRun : 0.0;
}

} // namespace

// Arg 1: one worker; arg 0: one per logical processor.
BENCHMARK_CAPTURE(BM_SustainedBesideLongRun, Default, WorkloadKind::Default)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_SustainedBesideLongRun, IntegerArithmetic, WorkloadKind::IntegerArithmetic)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
