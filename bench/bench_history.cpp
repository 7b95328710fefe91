// Cost of the results history: one run kept, commit included (the window and
// zentaro-cli keep one at the end of every run; target: a median of 5 ms or
// less), and the newest-first page of 50 that the history window fetches, over
// 100,000 kept runs; and a program's first call over as many. Also a finished
// one-hour stability test kept with its 3,600 samples (target: a median of 5 ms
// or less), and its samples read back for the history window's chart.
//
//   build/bench/bench_history --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "history/historystore.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>

using namespace zentaro::history;
namespace fs = std::filesystem;

namespace {

// A folder of its own under the system's temporary folder, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("bench_history-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string File(const char* name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

const char* const kTypes[] = {"Default",
                              "Integer Arithmetic",
                              "Floating-Point Arithmetic",
                              "Trigonometric",
                              "Branch Prediction and Control",
                              "Bitwise Logic"};

Run MakeRun(std::int64_t n, const std::string& machine) {
    Run run;
    run.startedUtcUs = 1'700'000'000'000'000 + n * 60'000'000;
    run.source = n % 3 ? Source::Window : Source::CommandLine;
    run.testType = kTypes[n % 6];
    run.multiCore = n % 2 != 0;
    run.workers = run.multiCore ? 8 : 1;
    run.operations = 1'000'000'000;
    run.testLength = 10;
    run.elapsedSeconds = 2.5;
    run.operationsPerSecond = 400'000'000.0 + double(n % 1000);
    run.rating = "Good";
    run.processorName = "Bench CPU @ 3.60GHz";
    run.baseClockMhz = 3600;
    run.currentClockMhz = 3400;
    run.operatingSystem = "Debian GNU/Linux 12 (bookworm)";
    run.kernel = "6.1.0-18-amd64";
    run.programVersion = "1.0.0";
    run.machineKey = machine;
    run.warnings = {"The power supply is the battery."};
    return run;
}

void BM_Record(benchmark::State& state) {
    ScratchFolder folder;
    HistoryStore store(folder.File("results.sqlite"));
    const std::string machine = MachineKeyOf("bench-machine");
    std::int64_t n = 0;
    bool ok = store.Open().done;
    for (auto _ : state)
        ok = store.Record(MakeRun(n++, machine)).outcome.done && ok;
    if (!ok)
        state.SkipWithError("a run was not kept");
}
BENCHMARK(BM_Record)->Unit(benchmark::kMillisecond)->UseRealTime();

// An hour's stability test on 16 workers, every reading there but the
// temperature on every tenth second: what the window keeps when a test ends.
StabilityTest MakeStabilityTest(std::int64_t n, const std::string& machine) {
    StabilityTest test;
    test.startedUtcUs = 1'700'000'000'000'000 + n * 3'600'000'000;
    test.testType = "Default";
    test.workers = 16;
    test.plannedSeconds = 3600;
    test.elapsedSeconds = 3600.2;
    test.chunkOperations = 25'000'000;
    test.verdictKind = "slows-down";
    test.verdictText = "Stable, but slows down: 14 % below the first minute after 3 min 20 s";
    test.processorName = "Bench CPU @ 3.60GHz";
    test.operatingSystem = "Debian GNU/Linux 12 (bookworm)";
    test.programVersion = "1.0.0";
    test.machineKey = machine;
    for (int i = 0; i < 3600; ++i) {
        zentaro::SustainedSample sample;
        sample.elapsedSeconds = i + 1.0;
        sample.operationsPerSecond = 1.6e9 - i * 1000.0;
        sample.slowestWorkerPerSecond = 0.95e8;
        sample.fastestWorkerPerSecond = 1.05e8;
        sample.clockMhz = 3800 - i / 10;
        if (i % 10 != 0)
            sample.temperatureCelsius = 60.0 + i / 100.0;
        sample.throttleEvents = std::uint64_t(i / 60);
        test.samples.push_back(sample);
    }
    return test;
}

void BM_RecordStabilityHour(benchmark::State& state) {
    ScratchFolder folder;
    HistoryStore store(folder.File("results.sqlite"));
    const std::string machine = MachineKeyOf("bench-machine");
    StabilityTest test = MakeStabilityTest(0, machine);
    std::int64_t n = 0;
    bool ok = store.Open().done;
    for (auto _ : state) {
        test.startedUtcUs = 1'700'000'000'000'000 + n++ * 3'600'000'000;
        ok = store.RecordStability(test).outcome.done && ok;
    }
    if (!ok)
        state.SkipWithError("a stability test was not kept");
}
BENCHMARK(BM_RecordStabilityHour)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StabilitySamplesHour(benchmark::State& state) {
    ScratchFolder folder;
    HistoryStore store(folder.File("results.sqlite"));
    const std::string machine = MachineKeyOf("bench-machine");
    std::int64_t id = 0;
    for (std::int64_t n = 0; n < 20; ++n)
        id = store.RecordStability(MakeStabilityTest(n, machine)).value;
    bool ok = id > 0;
    for (auto _ : state) {
        const auto samples = store.StabilitySamples(id);
        ok = ok && samples.outcome.done && samples.value.size() == 3600;
        benchmark::DoNotOptimize(samples.value.data());
    }
    if (!ok)
        state.SkipWithError("the samples were not read whole");
}
BENCHMARK(BM_StabilitySamplesHour)->Unit(benchmark::kMillisecond);

// arg 0: no filter; 1: this machine, one test type, single-core (the window's
// filters); the second argument is the page's offset.
void BM_NewestPage(benchmark::State& state) {
    ScratchFolder folder;
    HistoryStore store(folder.File("results.sqlite"));
    const std::string mine = MachineKeyOf("bench-machine"), other = MachineKeyOf("other");
    std::vector<Run> runs;
    for (std::int64_t n = 0; n < 100'000; ++n)
        runs.push_back(MakeRun(n, n % 4 ? mine : other));
    if (!store.Import(runs).outcome.done) {
        state.SkipWithError("the runs could not be kept");
        return;
    }
    Filter filter;
    if (state.range(0) == 1)
        filter = Filter{"Default", false, mine};
    bool ok = true;
    for (auto _ : state) {
        const auto page = store.Runs(filter, 50, state.range(1));
        ok = ok && page.outcome.done && page.value.size() == 50;
        benchmark::DoNotOptimize(page.value.data());
    }
    if (!ok)
        state.SkipWithError("a page was not read whole");
}
BENCHMARK(BM_NewestPage)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 10'000})
    ->Unit(benchmark::kMicrosecond);

// A program's first call: the file opened, looked over (quick_check reads
// every page) and counted, as zentaro-cli does once per run.
void BM_OpenAndCount(benchmark::State& state) {
    ScratchFolder folder;
    const std::string path = folder.File("results.sqlite");
    std::vector<Run> runs;
    for (std::int64_t n = 0; n < 100'000; ++n)
        runs.push_back(MakeRun(n, MachineKeyOf("bench-machine")));
    if (!HistoryStore(path).Import(runs).outcome.done) {
        state.SkipWithError("the runs could not be kept");
        return;
    }
    bool ok = true;
    for (auto _ : state)
        ok = HistoryStore(path).Count({}).value == 100'000 && ok;
    if (!ok)
        state.SkipWithError("the runs were not all counted");
}
BENCHMARK(BM_OpenAndCount)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
