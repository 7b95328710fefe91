#pragma once

// A sustained run: the stability test's engine. Each worker runs one workload
// again and again in chunks of one fixed operation count until the duration
// ends or a stop is asked for; every chunk's stored value is checked against
// the first one, and a sample of the work done is taken once a second.

#include "run.h"
#include "workloads.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zentaro {

// One call of a workload, as RunWorkloadOf makes it: n loop iterations, the
// stored value in result; false when stopped early. A parameter of the run, so
// tests can hand in one that computes a wrong value.
using WorkloadCall =
    std::function<bool(std::uint64_t n, std::uint64_t& result, const WorkloadControl& control)>;

// The system's readings a sample takes besides the work done; each may be
// empty, and each answers std::nullopt when it cannot be had.
struct SustainedSensors {
    std::function<std::optional<int>()> clockMhz;
    std::function<std::optional<double>()> temperatureCelsius;
    // Throttle events counted by the processors since the system started, all
    // processors together.
    std::function<std::optional<std::uint64_t>()> throttleEvents;
};

// Once a second of the run. A reading that could not be had is empty, never 0.
struct SustainedSample {
    double elapsedSeconds = 0;         // end of the second, from the start
    double operationsPerSecond = 0;    // all workers together, over the second
    double slowestWorkerPerSecond = 0; // the slowest worker's operations per second
    double fastestWorkerPerSecond = 0; // the fastest worker's
    std::optional<int> clockMhz;
    std::optional<double> temperatureCelsius;
    // Throttle events since the run started.
    std::optional<std::uint64_t> throttleEvents;

    bool operator==(const SustainedSample&) const = default;
};

// A chunk whose stored value differed from the worker's reference.
struct ComputationError {
    unsigned worker = 0;        // 0-based worker number
    double elapsedSeconds = 0;  // when the chunk ended
    std::uint64_t expected = 0; // the reference value
    std::uint64_t computed = 0; // what the chunk stored

    bool operator==(const ComputationError&) const = default;
};

struct SustainedRequest {
    WorkloadKind kind = WorkloadKind::Default;
    unsigned workers = 1;
    // Zero: until a stop is asked for.
    std::chrono::seconds duration{0};
    // Operations per chunk; zero: sized once at the start so that a chunk takes
    // about kSustainedChunkTarget on this machine.
    std::uint64_t chunkOperations = 0;
    WorkloadCall workload; // empty: RunWorkloadOf(kind, ...)
    // The workload call of one worker (0-based); when set it takes the place of
    // workload, so that a test can hand a wrong value to one worker only.
    std::function<WorkloadCall(unsigned worker)> workloadOf;
    MonotonicClock clock; // empty: SteadyClockReading
    SustainedSensors sensors;
    // Called first on each worker's thread (the program lowers the worker's
    // priority there); may be empty.
    std::function<void()> onWorkerStart;
    // The sampler's wait between samples; empty: sleeps until the clock has
    // moved one second on. Tests hand in one that moves a scripted clock.
    std::function<void(std::chrono::nanoseconds)> sleepFor;
};

inline constexpr std::chrono::milliseconds kSustainedChunkTarget{250};

// The chunk's operation count for a kind: a count that took `measured` is
// scaled to the target, rounded to a whole multiple of the smallest count the
// kind divides evenly, never below that, nor above kMaxOperationCount. A
// measurement of no time at all counts as one nanosecond.
std::uint64_t ChunkOperationsFor(WorkloadKind kind, std::uint64_t measuredOperations,
                                 std::chrono::nanoseconds measured);

// A run that finds a computation error ends at once, as Completed with the
// error in errors: what it was asked to find out is known.
struct SustainedOutcome {
    enum class Status {
        Completed, // ran for the whole duration, or ended at its first error
        Stopped,   // a stop was asked for first (what was measured is kept)
        Failed,    // refused or could not run; error says why
    };
    Status status = Status::Failed;
    WorkloadKind kind = WorkloadKind::Default;
    unsigned workers = 1;
    std::uint64_t chunkOperations = 0;
    double elapsedSeconds = 0;
    std::uint64_t totalOperations = 0; // completed chunks, all workers
    std::vector<SustainedSample> samples;
    std::vector<ComputationError> errors; // the first error of each worker
    std::string error;
};

// Watches and stops a sustained run from any thread.
class SustainedHandle {
public:
    void requestStop() { stop_.store(true, std::memory_order_relaxed); }
    bool stopRequested() const { return stop_.load(std::memory_order_relaxed); }
    bool finished() const { return finished_.load(std::memory_order_acquire); }

private:
    friend class SustainedExecutor;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
};

// Each new sample, handed to post (never called on a worker or the sampler).
using SampleStep =
    std::function<void(const SustainedSample&, const std::vector<ComputationError>&)>;
using SustainedDisplayStep = std::function<void(const SustainedOutcome&)>;

// Starts on threads of its own and returns at once; each sample and the
// outcome reach the caller through post.
std::shared_ptr<SustainedHandle> StartSustainedRun(const SustainedRequest& request,
                                                   PostToCaller post, SampleStep onSample,
                                                   SustainedDisplayStep onEnd);
// The blocking form for the command line; onSample is called on the sampler's
// thread.
SustainedOutcome RunSustained(const SustainedRequest& request,
                              const std::shared_ptr<SustainedHandle>& handle,
                              const SampleStep& onSample = {});

} // namespace zentaro
