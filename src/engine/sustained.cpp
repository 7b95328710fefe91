#include "sustained.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace zentaro {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kSampleInterval{1};
// The most workers a run takes: as many as the command line allows.
constexpr unsigned kMostWorkers = 4096;
// Sizing starts here and doubles until one call lasts an eighth of the
// target; the cap ends it on a clock that does not move.
constexpr std::uint64_t kFirstSizingOperations = std::uint64_t{1} << 16;
constexpr std::uint64_t kLastSizingOperations = std::uint64_t{1} << 40;
// How long the sampler waits at most before it looks at the stop again.
constexpr std::chrono::milliseconds kStopLatency{100};

// The smallest operation count a kind's loop divides evenly.
std::uint64_t OperationUnit(WorkloadKind kind) {
    return kind == WorkloadKind::FloatingPoint || kind == WorkloadKind::Trigonometric ? 5 : 1;
}

bool KnownKind(WorkloadKind kind) {
    return std::find(kAllWorkloads.begin(), kAllWorkloads.end(), kind) != kAllWorkloads.end();
}

double Seconds(std::chrono::nanoseconds span) {
    return std::chrono::duration<double>(span).count();
}

// One worker's counters, on a cache line of its own so that the workers never
// share one. The loops publish their progress inside a call; calls alternate
// between the two progress counters, and the one of the next call is cleared
// before the count of completed calls moves on, so that a reader who sees the
// count also sees that counter cleared (or counting the call after it).
struct alignas(64) WorkerSlot {
    std::atomic<std::uint64_t> chunks{0};
    std::atomic<std::uint64_t> progress[2] = {0, 0};
};

// Everything the workers touch, owned with the run, so that a worker the run
// cannot wait for may go on safely after it ended.
struct SharedState {
    explicit SharedState(unsigned workers)
        : slots(std::make_unique<WorkerSlot[]>(workers)), erred(workers, false) {}

    std::unique_ptr<WorkerSlot[]> slots;
    // Tells the loops to end: the duration is over, a stop was asked for, an
    // error was found.
    std::atomic<bool> halt{false};
    std::mutex lock;
    std::condition_variable woken;
    std::optional<std::uint64_t> reference;
    std::vector<ComputationError> errors;
    std::vector<bool> erred;
    std::string failure;

    void Halt() {
        {
            const std::lock_guard guard(lock);
            halt.store(true, std::memory_order_relaxed);
        }
        woken.notify_all();
    }
};

// Loop iterations a worker has done so far: completed calls and the progress
// of the one going on.
std::uint64_t IterationsDone(const WorkerSlot& slot, std::uint64_t perChunk) {
    std::uint64_t before = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        before = slot.chunks.load(std::memory_order_acquire);
        const std::uint64_t inCall = slot.progress[before % 2].load(std::memory_order_relaxed);
        const std::uint64_t after = slot.chunks.load(std::memory_order_acquire);
        // One call ended in between: the counter read was that call's.
        if (after == before || after == before + 1)
            return before * perChunk + std::min(inCall, perChunk);
        before = after;
    }
    return before * perChunk;
}

void Work(const std::shared_ptr<SharedState>& shared, unsigned worker, const WorkloadCall& call,
          std::uint64_t iterations, const MonotonicClock& clock, std::chrono::nanoseconds start,
          const std::function<void()>& onStart) {
    try {
        if (onStart)
            onStart();
        WorkerSlot& slot = shared->slots[worker];
        for (std::uint64_t k = 0; !shared->halt.load(std::memory_order_relaxed); ++k) {
            std::uint64_t value = 0;
            const WorkloadControl control{&shared->halt, &slot.progress[k % 2]};
            if (!call(iterations, value, control))
                return;
            slot.progress[(k + 1) % 2].store(0, std::memory_order_relaxed);
            slot.chunks.store(k + 1, std::memory_order_release);
            std::unique_lock guard(shared->lock);
            if (!shared->reference) {
                shared->reference = value;
            } else if (value != *shared->reference && !shared->erred[worker]) {
                shared->erred[worker] = true;
                const double at = Seconds(clock() - start);
                shared->errors.push_back({worker, at, *shared->reference, value});
                shared->halt.store(true, std::memory_order_relaxed);
                guard.unlock();
                shared->woken.notify_all();
                return;
            }
        }
    } catch (const std::exception& e) {
        const std::lock_guard guard(shared->lock);
        if (shared->failure.empty())
            shared->failure = *e.what() ? e.what() : "unknown failure";
    } catch (...) {
        const std::lock_guard guard(shared->lock);
        if (shared->failure.empty())
            shared->failure = "unknown failure";
    }
    shared->Halt();
}

// Waits for every worker; one that cannot be waited for is let go. Returns
// what went wrong first, empty when every worker was joined.
std::string JoinAll(std::vector<std::thread>& threads) {
    std::string failure;
    for (std::size_t i = 0; i < threads.size(); ++i) {
        if (!threads[i].joinable())
            continue;
        try {
            threads[i].join();
        } catch (const std::exception& e) {
            if (failure.empty())
                failure = "cannot wait for worker " + std::to_string(i + 1) + ": " + e.what();
        }
        if (threads[i].joinable())
            LetGo({}, threads[i]);
    }
    return failure;
}

} // namespace

std::uint64_t ChunkOperationsFor(WorkloadKind kind, std::uint64_t measuredOperations,
                                 std::chrono::nanoseconds measured) {
    const std::uint64_t unit = OperationUnit(kind);
    const double nanoseconds = std::max<double>(static_cast<double>(measured.count()), 1.0);
    const double target = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(kSustainedChunkTarget).count());
    const double scaled = static_cast<double>(measuredOperations) * target / nanoseconds;
    const double most = static_cast<double>(kMaxOperationCount / unit);
    const double units = std::clamp(std::round(scaled / static_cast<double>(unit)), 1.0, most);
    return static_cast<std::uint64_t>(units) * unit;
}

class SustainedExecutor {
public:
    static void MarkFinished(SustainedHandle& handle) {
        handle.finished_.store(true, std::memory_order_release);
    }
    static const std::atomic<bool>* StopFlag(const SustainedHandle& handle) {
        return &handle.stop_;
    }
};

namespace {

std::string Refusal(const SustainedRequest& request) {
    if (request.workers == 0)
        return "a run needs at least one worker";
    if (request.workers > kMostWorkers)
        return "a run takes at most " + std::to_string(kMostWorkers) + " workers";
    if (!KnownKind(request.kind))
        return "unknown test type";
    if (request.duration.count() < 0)
        return "a negative duration";
    if (request.chunkOperations != 0) {
        const auto iterations = IterationsFor(request.kind, request.chunkOperations);
        if (!iterations || *iterations == 0 || request.chunkOperations > kMaxOperationCount)
            return "the chunk's operation count does not make a loop";
    }
    return {};
}

WorkloadCall CallOf(const SustainedRequest& request, unsigned worker) {
    if (request.workloadOf)
        return request.workloadOf(worker);
    if (request.workload)
        return request.workload;
    return [kind = request.kind](std::uint64_t n, std::uint64_t& result,
                                 const WorkloadControl& control) {
        return RunWorkloadOf(kind, n, result, control);
    };
}

// Times growing counts on the calling thread until one call lasts an eighth of
// the target, and scales that to the target. Empty when stopped first.
std::optional<std::uint64_t> SizeChunk(const SustainedRequest& request, const WorkloadCall& call,
                                       const MonotonicClock& clock, const SustainedHandle& handle) {
    const std::uint64_t unit = OperationUnit(request.kind);
    const WorkloadControl control{SustainedExecutor::StopFlag(handle), nullptr};
    for (std::uint64_t operations = kFirstSizingOperations * unit;; operations *= 2) {
        std::uint64_t value = 0;
        const std::uint64_t iterations = *IterationsFor(request.kind, operations);
        const auto before = clock();
        if (!call(iterations, value, control))
            return std::nullopt;
        const auto took = clock() - before;
        if (took >= kSustainedChunkTarget / 8 || operations >= kLastSizingOperations)
            return ChunkOperationsFor(request.kind, operations, took);
    }
}

template <typename Reading> auto Read(const std::function<Reading()>& source) -> Reading {
    return source ? source() : Reading{};
}

// Runs once the request was found good: sizes the chunk, starts the workers,
// samples until the end and waits for the workers.
void Sustain(const SustainedRequest& request, SustainedHandle& handle, const SampleStep& onSample,
             SustainedOutcome& outcome) {
    const MonotonicClock clock = request.clock ? request.clock : MonotonicClock(SteadyClockReading);
    outcome.chunkOperations = request.chunkOperations;
    if (outcome.chunkOperations == 0) {
        const auto sized = SizeChunk(request, CallOf(request, 0), clock, handle);
        if (!sized) {
            outcome.status = SustainedOutcome::Status::Stopped;
            return;
        }
        outcome.chunkOperations = *sized;
    }
    const std::uint64_t iterations = *IterationsFor(request.kind, outcome.chunkOperations);
    const double operationsPerIteration =
        static_cast<double>(outcome.chunkOperations) / static_cast<double>(iterations);

    const unsigned workers = request.workers;
    auto shared = std::make_shared<SharedState>(workers);
    std::vector<std::thread> threads;
    threads.reserve(workers);
    const auto start = clock();
    // Whatever happens below, the workers are told to end and waited for.
    struct Ending {
        SharedState& shared;
        std::vector<std::thread>& threads;
        ~Ending() {
            shared.Halt();
            JoinAll(threads);
        }
        std::string Finish() {
            shared.Halt();
            return JoinAll(threads);
        }
    } ending{*shared, threads};
    for (unsigned i = 0; i < workers; ++i) {
        threads.emplace_back([shared, i, call = CallOf(request, i), iterations, clock, start,
                              onStart = request.onWorkerStart] {
            Work(shared, i, call, iterations, clock, start, onStart);
        });
    }

    const SustainedSensors& sensors = request.sensors;
    const std::optional<std::uint64_t> throttleAtStart = Read(sensors.throttleEvents);
    std::optional<std::uint64_t> throttleBase = throttleAtStart;
    std::vector<std::uint64_t> doneBefore(workers, 0);
    auto before = start;
    bool reachedEnd = false;
    for (std::int64_t second = 1;; ++second) {
        const auto due = start + kSampleInterval * second;
        auto now = clock();
        while (now < due && !shared->halt.load(std::memory_order_relaxed) &&
               !handle.stopRequested()) {
            const auto remaining = due - now;
            if (request.sleepFor) {
                request.sleepFor(remaining);
            } else {
                std::unique_lock guard(shared->lock);
                shared->woken.wait_for(guard,
                                       std::min<std::chrono::nanoseconds>(remaining, kStopLatency),
                                       [&] { return shared->halt.load(); });
            }
            now = clock();
        }
        if (shared->halt.load(std::memory_order_relaxed) || handle.stopRequested())
            break;

        SustainedSample sample;
        sample.elapsedSeconds = Seconds(now - start);
        const double span = std::max(Seconds(now - before), 1e-9);
        double all = 0;
        for (unsigned i = 0; i < workers; ++i) {
            const std::uint64_t done =
                std::max(IterationsDone(shared->slots[i], iterations), doneBefore[i]);
            const double perSecond =
                static_cast<double>(done - doneBefore[i]) * operationsPerIteration / span;
            doneBefore[i] = done;
            all += perSecond;
            sample.slowestWorkerPerSecond =
                i == 0 ? perSecond : std::min(sample.slowestWorkerPerSecond, perSecond);
            sample.fastestWorkerPerSecond = std::max(sample.fastestWorkerPerSecond, perSecond);
        }
        sample.operationsPerSecond = all;
        before = now;
        if (const auto mhz = Read(sensors.clockMhz); mhz && *mhz >= 0)
            sample.clockMhz = mhz;
        sample.temperatureCelsius = Read(sensors.temperatureCelsius);
        if (const auto events = Read(sensors.throttleEvents)) {
            // Counted from the first reading there was; a counter that went
            // back (processors taken offline) counts nothing new.
            if (!throttleBase)
                throttleBase = events;
            sample.throttleEvents = *events > *throttleBase ? *events - *throttleBase : 0;
        }
        outcome.samples.push_back(sample);
        if (onSample) {
            std::vector<ComputationError> errors;
            {
                const std::lock_guard guard(shared->lock);
                errors = shared->errors;
            }
            onSample(sample, errors);
        }
        if (request.duration.count() > 0 && now - start >= request.duration) {
            reachedEnd = true;
            break;
        }
        // Seconds the sampler missed (a suspended machine) are not made up.
        second = std::max<std::int64_t>(
            second, std::chrono::duration_cast<std::chrono::seconds>(now - start).count());
    }
    const std::string joinFailure = ending.Finish();
    outcome.elapsedSeconds = Seconds(clock() - start);
    std::uint64_t chunks = 0;
    for (unsigned i = 0; i < workers; ++i)
        chunks += shared->slots[i].chunks.load(std::memory_order_acquire);
    outcome.totalOperations = chunks * outcome.chunkOperations;
    {
        const std::lock_guard guard(shared->lock);
        outcome.errors = shared->errors;
        outcome.error = shared->failure;
    }
    if (outcome.error.empty())
        outcome.error = joinFailure;
    if (!outcome.error.empty())
        outcome.status = SustainedOutcome::Status::Failed;
    else if (!outcome.errors.empty() || reachedEnd)
        outcome.status = SustainedOutcome::Status::Completed;
    else
        outcome.status = SustainedOutcome::Status::Stopped;
}

} // namespace

SustainedOutcome RunSustained(const SustainedRequest& request,
                              const std::shared_ptr<SustainedHandle>& handle,
                              const SampleStep& onSample) {
    SustainedOutcome outcome;
    outcome.kind = request.kind;
    outcome.workers = request.workers;
    try {
        outcome.error = Refusal(request);
        if (outcome.error.empty())
            Sustain(request, *handle, onSample, outcome);
    } catch (const std::exception& e) {
        outcome.status = SustainedOutcome::Status::Failed;
        outcome.error = *e.what() ? e.what() : "unknown failure";
    } catch (...) {
        outcome.status = SustainedOutcome::Status::Failed;
        outcome.error = "unknown failure";
    }
    if (!outcome.error.empty())
        outcome.status = SustainedOutcome::Status::Failed;
    SustainedExecutor::MarkFinished(*handle);
    return outcome;
}

std::shared_ptr<SustainedHandle> StartSustainedRun(const SustainedRequest& request,
                                                   PostToCaller post, SampleStep onSample,
                                                   SustainedDisplayStep onEnd) {
    auto handle = std::make_shared<SustainedHandle>();
    // Hands each step to the caller's thread; never runs it here.
    SampleStep posted = [post, onSample](const SustainedSample& sample,
                                         const std::vector<ComputationError>& errors) {
        if (post && onSample)
            post([onSample, sample, errors] { onSample(sample, errors); });
    };
    auto deliver = [post, onEnd](const SustainedOutcome& outcome) {
        if (post)
            post([onEnd, outcome] {
                if (onEnd)
                    onEnd(outcome);
            });
    };
    std::thread thread;
    try {
        thread = std::thread(
            [request, handle, posted, deliver] { deliver(RunSustained(request, handle, posted)); });
    } catch (const std::exception& e) {
        SustainedOutcome outcome;
        outcome.kind = request.kind;
        outcome.workers = request.workers;
        outcome.error = std::string("cannot start the run's thread: ") + e.what();
        SustainedExecutor::MarkFinished(*handle);
        deliver(outcome);
        return handle;
    }
    // Nothing waits for the run: it owns everything it touches.
    LetGo({}, thread);
    return handle;
}

} // namespace zentaro
