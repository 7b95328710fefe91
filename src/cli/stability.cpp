/*
 * Runs a sustained stability test and reports it. The options and environment are turned into a
 * request, which is started with StartSustainedRun. The calling thread then pumps a CallQueue, so
 * the sample and end callbacks run here rather than on workers. The wait loop turns an interrupt
 * or unwritable output into one stop request. It gives up once the test overruns its duration, or
 * its stop, by the allowed margin. After the end, a verdict is derived, the test may be kept in
 * history, the report is written as plain text or JSON, and the outcome is mapped to an exit
 * status.
 */
#include "stability.h"

#include "engine/callqueue.h"
#include "engine/verdict.h"
#include "platform/threadpriority.h"
#include "terminaltext.h"

#include <ostream>

namespace zentaro::cli {

namespace {

using namespace std::chrono_literals;

// Samples are written every tenth second.
constexpr std::int64_t kLineEverySeconds = 10;
// Beyond its duration, how long a test may take to size its chunk, start
// and end its workers before its thread is taken as lost.
constexpr std::chrono::seconds kLongestBeyondDuration{120};

// Each sensor is set only when its source exists. A negative clock reading becomes empty. Throttle
// counts are summed over every processor, and an empty count list means unknown rather than zero.
SustainedSensors SensorsOf(const Environment& env) {
    SustainedSensors sensors;
    if (platform::ClockSpeedSource* clock = env.clockSpeed)
        sensors.clockMhz = [clock]() -> std::optional<int> {
            const int mhz = clock->QueryCurrentClockSpeed();
            return mhz >= 0 ? std::optional<int>(mhz) : std::nullopt;
        };
    if (platform::TemperatureSource* temperature = env.temperature)
        sensors.temperatureCelsius = [temperature] { return temperature->ProcessorTemperature(); };
    if (const platform::ThermalThrottle* throttle = env.readiness.throttle)
        sensors.throttleEvents = [throttle]() -> std::optional<std::uint64_t> {
            const auto counts = throttle->ThrottleCounts();
            if (counts.empty())
                return std::nullopt;
            std::uint64_t sum = 0;
            for (const auto& [processor, count] : counts)
                sum += count;
            return sum;
        };
    return sensors;
}

} // namespace

int RunStabilityTest(const Options& o, const Environment& env, const Identity& identity,
                     const JsonContext& context, std::ostream& out, std::ostream& err) {
    SustainedRequest request;
    request.kind = o.kind;
    request.workers = o.threads.value_or(env.threads);
    request.duration = *o.stability;
    request.clock = env.clock;
    request.sensors = SensorsOf(env);
    // As the window's workers do, so that both measure alike.
    request.onWorkerStart = [] { platform::LowerCurrentThreadPriority(); };
    // A test hook may change the request before it starts.
    if (env.testing.stability)
        env.testing.stability(request);

    if (!o.json &&
        !Emit(out, PlainStabilityStart(request.kind, request.workers, *o.stability), err))
        return kExitFailure;

    // Read before the run starts; it is the start time passed to KeepStabilityTest.
    const auto started = env.wallClock ? env.wallClock() : std::chrono::system_clock::now();
    auto queue = CallQueue::Create();
    std::optional<SustainedOutcome> outcome;
    bool unwritable = false;
    std::int64_t lastLine = 0;
    SampleStep onSample = [&](const SustainedSample& sample,
                              const std::vector<ComputationError>& errors) {
        // Whole ten-second bands elapsed: 9.9 s gives 0, 10.2 s gives 1, 25 s gives 2. A line is
        // written only when the band passes lastLine, so at most one per band and none in the
        // first ten seconds.
        const auto tens = static_cast<std::int64_t>(sample.elapsedSeconds) / kLineEverySeconds;
        if (o.json || unwritable || tens <= lastLine)
            return;
        lastLine = tens;
        // After one failed write no further lines are tried, and the wait loop stops the test.
        unwritable =
            !Emit(out, PlainStabilityLine(sample, errors.size(), env.decimalSeparator), err);
    };
    const auto handle = StartSustainedRun(request, queue->poster(), onSample,
                                          [&](const SustainedOutcome& ended) { outcome = ended; });

    const MonotonicClock waitClock =
        env.testing.waitClock ? env.testing.waitClock : MonotonicClock(SteadyClockReading);
    const auto start = waitClock();
    const std::chrono::nanoseconds longest = request.duration + kLongestBeyondDuration;
    std::optional<std::chrono::nanoseconds> stoppedAt;
    while (!outcome) {
        const bool interrupted = env.console && env.console->InterruptStatus() != 0;
        // Stop is requested only once; stoppedAt starts the grace period for ending.
        if ((interrupted || unwritable) && !stoppedAt) {
            handle->requestStop();
            stoppedAt = waitClock();
        }
        // Runs queued callbacks here, including the one that sets outcome and ends the loop.
        if (queue->runOne(100ms))
            continue;
        const auto now = waitClock();
        // For a 600 s test the loop waits at most 720 s from start, and at most 120 s after a
        // stop.
        if (now - start > longest || (stoppedAt && now - *stoppedAt > kLongestBeyondDuration)) {
            handle->requestStop();
            err << "zentaro-cli: the stability test did not end in the longest time it can "
                   "take; its thread was lost\n"
                << std::flush;
            return kExitFailure;
        }
    }
    // The test's output could not be written, so no end report is tried.
    if (unwritable)
        return kExitFailure;
    if (outcome->status == SustainedOutcome::Status::Failed) {
        err << "zentaro-cli: the stability test could not run: " << TerminalText(outcome->error)
            << "\n"
            << std::flush;
        return kExitFailure;
    }

    StabilityResult result;
    result.outcome = *outcome;
    result.verdict = DecideVerdict(outcome->samples, outcome->errors);
    result.planned = *o.stability;
    result.stoppedByUser = outcome->status == SustainedOutcome::Status::Stopped;
    // Kept when it measured something, whatever became of it, unless the user
    // says not; the result is shown whatever became of keeping it.
    std::vector<std::string> messages;
    // Nothing is kept when history is absent, disabled or not built, or when the test produced
    // neither samples nor errors.
    if (env.history && !o.noHistory && HistoryBuilt() &&
        (!outcome->samples.empty() || !outcome->errors.empty())) {
        RunsContext shared;
        shared.processorName = env.machine.cpuName;
        if (env.system.os)
            shared.operatingSystem = env.system.os->Describe().productName;
        shared.programVersion = identity.version;
        messages = KeepStabilityTest(
            *env.history, {*outcome, result.verdict, started, result.planned, result.stoppedByUser},
            shared);
    }
    if (o.json) {
        Results results;
        results.stability = result;
        if (!Emit(out, JsonReport(identity, env.machine, context, &results), err))
            return kExitFailure;
    } else if (!Emit(out, PlainStabilityEnd(result, env.decimalSeparator), err)) {
        return kExitFailure;
    }
    for (const std::string& line : messages)
        err << "zentaro-cli: " << TerminalText(line) << "\n";
    err << std::flush;
    // Errors decide the exit status before an interrupt does.
    if (!outcome->errors.empty())
        return kExitFailure;
    if (result.stoppedByUser) {
        const int status = env.console ? env.console->InterruptStatus() : 0;
        err << "zentaro-cli: interrupted\n" << std::flush;
        // 130 is used when there is no console or its interrupt status is zero.
        return status != 0 ? status : 130;
    }
    return kExitOk;
}

} // namespace zentaro::cli
