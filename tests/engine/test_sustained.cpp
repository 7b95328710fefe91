/*
 * Tests the sustained run engine. It sizes a chunk of work, keeps workers running that chunk
 * repeatedly, takes a sample each second and checks every chunk's result against a known value. A
 * ManualClock replaces the real clock and each test supplies sleepFor, so time passes only when
 * the test decides; workloads are replaced or wrapped to control chunk counts, inject a wrong
 * value or move the clock. Runs are either started with StartSustainedRun, posting samples and the
 * end through a CallQueue drained by a Receiver on the test's thread, or called synchronously with
 * RunSustained and a SustainedHandle.
 */
#include "engine/callqueue.h"
#include "engine/sustained.h"
#include "engine/verdict.h"

#include <QDeadlineTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace zentaro;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(zentaro::WorkloadKind)

namespace {

// A clock that stands still until something moves it, far from zero so that
// nothing depends on its epoch.
struct ManualClock {
    static constexpr std::chrono::nanoseconds kStart = 987'654'321'000ns;
    // The time is one atomic count of nanoseconds shared by every copy of the clock function, so
    // workload threads can move it while the run reads it.
    std::shared_ptr<std::atomic<std::int64_t>> now =
        std::make_shared<std::atomic<std::int64_t>>(kStart.count());

    MonotonicClock clock() const {
        return [now = now] { return std::chrono::nanoseconds(now->load()); };
    }
    void advance(std::chrono::nanoseconds by) const { now->fetch_add(by.count()); }
    // Sets an absolute time relative to kStart, whereas advance adds to the current time.
    void set(std::chrono::nanoseconds sinceStart) const {
        now->store((kStart + sinceStart).count());
    }
};

// Collects what a run posts on the test's thread, as a window's event loop would.
struct Receiver {
    std::shared_ptr<CallQueue> queue = CallQueue::Create();
    std::vector<SustainedSample> samples;
    std::optional<SustainedOutcome> outcome;
    std::thread::id thread;

    SampleStep onSample() {
        // The errors handed over with each sample are ignored here; the tests read them from the
        // outcome instead.
        return [this](const SustainedSample& s, const std::vector<ComputationError>&) {
            samples.push_back(s);
            thread = std::this_thread::get_id();
        };
    }
    SustainedDisplayStep onEnd() {
        return [this](const SustainedOutcome& o) { outcome = o; };
    }
    // Runs posted calls until `done` holds or the deadline passes.
    template <typename Done> bool waitFor(Done done, int milliseconds = 30000) {
        QDeadlineTimer deadline(milliseconds);
        // The condition is rechecked after each runOne, and each runOne is given 20 ms.
        while (!done() && !deadline.hasExpired())
            queue->runOne(20ms);
        return done();
    }
};

// Starts a run, waits for its end with a deadline and stops it past that, so
// that a fault shows as a failed test instead of a hang.
SustainedOutcome RunWithDeadline(const SustainedRequest& request, int milliseconds = 30000) {
    Receiver receiver;
    auto handle =
        StartSustainedRun(request, receiver.queue->poster(), receiver.onSample(), receiver.onEnd());
    // If the run has not ended in time, it is stopped and given the default 30 s more. Whatever
    // outcome then arrives, or a default one if none does, is returned marked Failed.
    if (!receiver.waitFor([&] { return receiver.outcome.has_value(); }, milliseconds)) {
        handle->requestStop();
        receiver.waitFor([&] { return receiver.outcome.has_value(); });
        SustainedOutcome late = receiver.outcome.value_or(SustainedOutcome{});
        late.error = "the run did not end before the test's deadline";
        late.status = SustainedOutcome::Status::Failed;
        return late;
    }
    return *receiver.outcome;
}

} // namespace

class TestSustained : public QObject {
    Q_OBJECT

private slots:
    void chunkOperationsFor_data();
    void chunkOperationsFor();
    void sizesTheChunkOnceAtTheStart_data();
    void sizesTheChunkOnceAtTheStart();
    void injectedWrongValueNamesWorkerAndTime();
    void correctRunOverManyChunksHasNoError_data();
    void correctRunOverManyChunksHasNoError();
    void samplesThroughScriptedClock();
    void stopKeepsWhatWasMeasured();
    void refusedRequests_data();
    void refusedRequests();
};

void TestSustained::chunkOperationsFor_data() {
    QTest::addColumn<WorkloadKind>("kind");
    QTest::addColumn<quint64>("measuredOperations");
    QTest::addColumn<qint64>("measuredNanoseconds");
    QTest::addColumn<quint64>("expected");
    // 1,000,000 operations in 50 ms, scaled to 250 ms, gives 1,000,000 × 250 / 50 = 5,000,000.
    QTest::newRow("scaled up to a quarter second")
        << WorkloadKind::Default << quint64(1'000'000) << qint64(50'000'000) << quint64(5'000'000);
    // 10,000,000 operations in 1 s scale to a quarter of that, 2,500,000.
    QTest::newRow("scaled down") << WorkloadKind::Branch << quint64(10'000'000)
                                 << qint64(1'000'000'000) << quint64(2'500'000);
    // 1,000,000 × 250 / 30 is 8,333,333.3, and the nearest multiple of 5 is 8,333,335.
    QTest::newRow("a fifth-count kind rounds to a multiple of 5")
        << WorkloadKind::FloatingPoint << quint64(1'000'000) << qint64(30'000'000)
        << quint64(8'333'335);
    QTest::newRow("never below the kind's smallest count")
        << WorkloadKind::Trigonometric << quint64(5) << qint64(10'000'000'000) << quint64(5);
    QTest::newRow("never below one operation")
        << WorkloadKind::IntegerArithmetic << quint64(1) << qint64(10'000'000'000) << quint64(1);
    // With zero measured time the count is capped at kMaxOperationCount.
    QTest::newRow("no time at all is capped") << WorkloadKind::BitwiseLogic << quint64(1'000'000)
                                              << qint64(0) << quint64(kMaxOperationCount);
}

void TestSustained::chunkOperationsFor() {
    QFETCH(WorkloadKind, kind);
    QFETCH(quint64, measuredOperations);
    QFETCH(qint64, measuredNanoseconds);
    QFETCH(quint64, expected);
    QCOMPARE(quint64(ChunkOperationsFor(kind, measuredOperations,
                                        std::chrono::nanoseconds(measuredNanoseconds))),
             expected);
}

void TestSustained::sizesTheChunkOnceAtTheStart_data() {
    QTest::addColumn<WorkloadKind>("kind");
    QTest::addColumn<int>("nanosecondsPerIteration");
    QTest::addColumn<quint64>("expected");
    // 250 ms over the cost of one operation.
    QTest::newRow("default, 10 ns an operation")
        << WorkloadKind::Default << 10 << quint64(25'000'000);
    // Eight iterations an operation cost 80 ns, so 250 ms holds 3,125,000 operations.
    QTest::newRow("integer, eight iterations an operation")
        << WorkloadKind::IntegerArithmetic << 10 << quint64(3'125'000);
    // At 50 ns for an iteration of five operations, each operation costs 10 ns, which again gives
    // 25,000,000.
    QTest::newRow("floating point, five operations an iteration")
        << WorkloadKind::FloatingPoint << 50 << quint64(25'000'000);
}

// The sizing runs the workload on growing counts, timed by the run's clock:
// here a workload that moves the clock by a fixed cost per iteration. A stop
// asked for at once ends the run after sizing, before the first sample.
void TestSustained::sizesTheChunkOnceAtTheStart() {
    QFETCH(WorkloadKind, kind);
    QFETCH(int, nanosecondsPerIteration);
    QFETCH(quint64, expected);
    ManualClock clock;
    SustainedRequest request;
    request.kind = kind;
    request.workers = 2;
    request.clock = clock.clock();
    // Each call moves the manual clock by n times the per-iteration cost, so the sizing sees a
    // fixed cost while no real time passes.
    request.workload = [clock, nanosecondsPerIteration](std::uint64_t n, std::uint64_t& result,
                                                        const WorkloadControl&) {
        clock.advance(std::chrono::nanoseconds(n * std::uint64_t(nanosecondsPerIteration)));
        result = 7;
        return true;
    };
    auto handle = std::make_shared<SustainedHandle>();
    // The stop is asked for before the run, so RunSustained, running on this thread, returns right
    // after sizing.
    handle->requestStop();
    const SustainedOutcome outcome = RunSustained(request, handle);
    QCOMPARE(outcome.status, SustainedOutcome::Status::Stopped);
    QCOMPARE(quint64(outcome.chunkOperations), expected);
    QVERIFY(outcome.samples.empty());
    QVERIFY(handle->finished());
}

// One worker's fourth chunk stores a wrong value at 12 min 04.5 s: the run
// ends at once and names that worker, that time and both values; the
// reference is the known value of that count.
void TestSustained::injectedWrongValueNamesWorkerAndTime() {
    constexpr unsigned kFaulty = 1;
    constexpr std::uint64_t kKnown = 22; // Default, 10 iterations
    ManualClock clock;
    SustainedRequest request;
    request.kind = WorkloadKind::Default;
    request.workers = 3;
    request.chunkOperations = 10;
    request.clock = clock.clock();
    // The clock moves only with the fault, so its time is the one named.
    request.sleepFor = [](std::chrono::nanoseconds) { std::this_thread::sleep_for(1ms); };
    // A fresh counter is made on each call of workloadOf, so each workload it returns counts only
    // its own chunks.
    request.workloadOf = [clock](unsigned worker) -> WorkloadCall {
        auto calls = std::make_shared<int>(0);
        return [clock, worker, calls](std::uint64_t n, std::uint64_t& result,
                                      const WorkloadControl& control) {
            if (!RunWorkloadOf(WorkloadKind::Default, n, result, control))
                return false;
            // On worker 1's fourth chunk the clock jumps to 724.5 s after the start and the
            // result's lowest bit flips, so the check sees 23 instead of 22.
            if (worker == kFaulty && ++*calls == 4) {
                clock.set(724'500ms);
                result ^= 1;
            }
            return true;
        };
    };
    const SustainedOutcome outcome = RunWithDeadline(request);
    // A wrong value does not count as a run failure: the error stays empty and the run ends
    // Completed, with the wrong value listed in errors.
    QCOMPARE(outcome.error, std::string());
    QCOMPARE(outcome.status, SustainedOutcome::Status::Completed);
    QCOMPARE(outcome.errors.size(), std::size_t(1));
    const ComputationError& error = outcome.errors.front();
    QCOMPARE(error.worker, kFaulty);
    QCOMPARE(error.elapsedSeconds, 724.5);
    QCOMPARE(quint64(error.expected), quint64(kKnown));
    QCOMPARE(quint64(error.computed), quint64(kKnown ^ 1));
    // 724.5 s is shown as 12 min 04 s, with the half second dropped.
    QCOMPARE(DecideVerdict(outcome.samples, outcome.errors).text,
             std::string("Unstable: logical processor 1 computed a wrong value after 12 min 04 s"));
}

void TestSustained::correctRunOverManyChunksHasNoError_data() {
    QTest::addColumn<WorkloadKind>("kind");
    QTest::addColumn<quint64>("chunkOperations");
    QTest::newRow("default") << WorkloadKind::Default << quint64(2000);
    QTest::newRow("integer") << WorkloadKind::IntegerArithmetic << quint64(250);
    QTest::newRow("floating point") << WorkloadKind::FloatingPoint << quint64(10'000);
    QTest::newRow("trigonometric") << WorkloadKind::Trigonometric << quint64(10'000);
    QTest::newRow("branch") << WorkloadKind::Branch << quint64(2000);
    QTest::newRow("bitwise") << WorkloadKind::BitwiseLogic << quint64(250);
}

// The real workloads on every worker over thousands of chunks: the second
// moves on only once the workers did at least 500 more chunks.
void TestSustained::correctRunOverManyChunksHasNoError() {
    QFETCH(WorkloadKind, kind);
    QFETCH(quint64, chunkOperations);
    ManualClock clock;
    auto chunks = std::make_shared<std::atomic<std::uint64_t>>(0);
    SustainedRequest request;
    request.kind = kind;
    request.workers = 2;
    request.duration = 4s;
    request.chunkOperations = chunkOperations;
    request.clock = clock.clock();
    request.workload = [kind, chunks](std::uint64_t n, std::uint64_t& result,
                                      const WorkloadControl& control) {
        const bool ran = RunWorkloadOf(kind, n, result, control);
        if (ran)
            chunks->fetch_add(1);
        return ran;
    };
    // Each pause waits for 500 more finished chunks across the workers, or for 20 s, and only then
    // moves the clock by the pause asked for.
    request.sleepFor = [clock, chunks](std::chrono::nanoseconds d) {
        const std::uint64_t target = chunks->load() + 500;
        QDeadlineTimer deadline(20000);
        while (chunks->load() < target && !deadline.hasExpired())
            std::this_thread::sleep_for(1ms);
        clock.advance(d);
    };
    const SustainedOutcome outcome = RunWithDeadline(request);
    QCOMPARE(outcome.error, std::string());
    QCOMPARE(outcome.status, SustainedOutcome::Status::Completed);
    QVERIFY(outcome.errors.empty());
    // Four seconds give four samples, and with 500 chunks per pause at least 2,000 chunks ran.
    QCOMPARE(outcome.samples.size(), std::size_t(4));
    QVERIFY2(outcome.totalOperations >= 2000 * chunkOperations,
             std::to_string(outcome.totalOperations).c_str());
    // Only whole chunks are counted, so the total is a multiple of the chunk size.
    QCOMPARE(outcome.totalOperations % chunkOperations, quint64(0));
    // Elapsed time comes from the manual clock, so it is exactly 4.0.
    QCOMPARE(outcome.elapsedSeconds, 4.0);
}

// Each second, worker 0 does four chunks and worker 1 two, and then the
// scripted clock moves one second on: the samples hold exactly those figures,
// the clock speed as read, no temperature (the source has none: empty, not 0)
// and the throttle events since the start.
void TestSustained::samplesThroughScriptedClock() {
    // Hands out chunks by budget: sleepFor grants them and each workload call spends one, under
    // one lock, with a condition variable that wakes both sides.
    struct Steps {
        std::mutex lock;
        std::condition_variable changed;
        int budget[2] = {0, 0};
        bool waiting[2] = {false, false};
    };
    auto steps = std::make_shared<Steps>();
    ManualClock clock;
    SustainedRequest request;
    request.kind = WorkloadKind::Default;
    request.workers = 2;
    request.duration = 3s;
    request.chunkOperations = 1000;
    request.clock = clock.clock();
    request.workloadOf = [steps](unsigned worker) -> WorkloadCall {
        return [steps, worker](std::uint64_t, std::uint64_t& result,
                               const WorkloadControl& control) {
            std::unique_lock guard(steps->lock);
            // Marking this worker as waiting is how sleepFor knows the granted chunks are spent.
            steps->waiting[worker] = true;
            steps->changed.notify_all();
            // In short waits: the run's end only sets the stop flag.
            QDeadlineTimer deadline(20000);
            while (steps->budget[worker] == 0 && !control.stop->load() && !deadline.hasExpired())
                steps->changed.wait_for(guard, 5ms);
            steps->waiting[worker] = false;
            // With no budget, returning false means the chunk was not done, which happens once the
            // run has asked to stop.
            if (steps->budget[worker] == 0)
                return false;
            --steps->budget[worker];
            result = 42;
            return true;
        };
    };
    // Each second, worker 0 gets 4 chunks and worker 1 gets 2: 6 × 1,000 = 6,000 operations, with
    // 2,000 and 4,000 for the slowest and fastest worker.
    request.sleepFor = [steps, clock](std::chrono::nanoseconds d) {
        std::unique_lock guard(steps->lock);
        steps->budget[0] += 4;
        steps->budget[1] += 2;
        steps->changed.notify_all();
        // Both used their chunks up and wait again: the counts are published.
        steps->changed.wait_for(guard, 20s, [&] {
            return steps->budget[0] == 0 && steps->budget[1] == 0 && steps->waiting[0] &&
                   steps->waiting[1];
        });
        clock.advance(d);
    };
    auto clockReadings = std::make_shared<std::atomic<int>>(0);
    // Readings 0, 1 and 2 give 3800, nothing and 3600, so the second sample has no clock speed.
    request.sensors.clockMhz = [clockReadings]() -> std::optional<int> {
        const int reading = clockReadings->fetch_add(1);
        if (reading == 1)
            return std::nullopt; // a reading that failed
        return 3800 - 100 * reading;
    };
    request.sensors.temperatureCelsius = [] { return std::optional<double>(); };
    auto throttleReadings = std::make_shared<std::atomic<int>>(0);
    request.sensors.throttleEvents = [throttleReadings]() -> std::optional<std::uint64_t> {
        // The first reading, 100, is the base taken at the start, and later readings give 3, 10
        // and 10 events since it; past the fourth reading, the last count repeats.
        const std::uint64_t counts[] = {100, 103, 110, 110};
        return counts[std::min(throttleReadings->fetch_add(1), 3)];
    };

    Receiver receiver;
    auto handle =
        StartSustainedRun(request, receiver.queue->poster(), receiver.onSample(), receiver.onEnd());
    QVERIFY(receiver.waitFor([&] { return receiver.outcome.has_value(); }));
    const SustainedOutcome& outcome = *receiver.outcome;
    QCOMPARE(outcome.error, std::string());
    QCOMPARE(outcome.status, SustainedOutcome::Status::Completed);

    auto sample = [](double at, std::optional<int> mhz, std::uint64_t events) {
        SustainedSample s;
        s.elapsedSeconds = at;
        s.operationsPerSecond = 6000;
        s.slowestWorkerPerSecond = 2000;
        s.fastestWorkerPerSecond = 4000;
        s.clockMhz = mhz;
        s.throttleEvents = events;
        return s;
    };
    const std::vector<SustainedSample> expected = {sample(1, 3800, 3), sample(2, std::nullopt, 10),
                                                   sample(3, 3600, 10)};
    QCOMPARE(outcome.samples.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QVERIFY2(outcome.samples[i] == expected[i], std::to_string(i).c_str());
        QVERIFY(!outcome.samples[i].temperatureCelsius.has_value());
    }
    // Each sample reached the caller's thread as it was taken.
    QVERIFY(receiver.samples == outcome.samples);
    QCOMPARE(receiver.thread, std::this_thread::get_id());
    // Three seconds of six chunks, each of 1,000 operations.
    QCOMPARE(quint64(outcome.totalOperations), quint64(18 * 1000));
    QVERIFY(handle->finished());
}

// A run without an end is stopped after its first sample: it ends Stopped,
// with that sample kept, and its workers are done with.
void TestSustained::stopKeepsWhatWasMeasured() {
    ManualClock clock;
    SustainedRequest request;
    request.kind = WorkloadKind::Trigonometric;
    request.workers = 2;
    // No duration is set, so only the stop ends this run.
    request.chunkOperations = 5000;
    request.clock = clock.clock();
    // Each pause sleeps 1 ms of real time and then moves the manual clock by the whole pause asked
    // for, so samples arrive quickly.
    request.sleepFor = [clock](std::chrono::nanoseconds d) {
        std::this_thread::sleep_for(1ms);
        clock.advance(d);
    };
    Receiver receiver;
    auto handle =
        StartSustainedRun(request, receiver.queue->poster(), receiver.onSample(), receiver.onEnd());
    // The stop is asked for only after the first sample has arrived on this thread.
    QVERIFY(receiver.waitFor([&] { return !receiver.samples.empty(); }));
    handle->requestStop();
    QVERIFY(receiver.waitFor([&] { return receiver.outcome.has_value(); }));
    const SustainedOutcome& outcome = *receiver.outcome;
    QCOMPARE(outcome.status, SustainedOutcome::Status::Stopped);
    QVERIFY(!outcome.samples.empty());
    QVERIFY(outcome.errors.empty());
    QCOMPARE(outcome.kind, WorkloadKind::Trigonometric);
    QCOMPARE(outcome.workers, 2u);
    QVERIFY(handle->finished());
}

void TestSustained::refusedRequests_data() {
    QTest::addColumn<WorkloadKind>("kind");
    QTest::addColumn<unsigned>("workers");
    QTest::addColumn<quint64>("chunkOperations");
    QTest::addColumn<QString>("why");
    QTest::newRow("no worker") << WorkloadKind::Default << 0u << quint64(100) << "at least one";
    QTest::newRow("too many workers")
        << WorkloadKind::Default << 5000u << quint64(100) << "at most 4096";
    QTest::newRow("not one of the six")
        << static_cast<WorkloadKind>(99) << 1u << quint64(100) << "unknown test type";
    // FloatingPoint counts five operations to an iteration, so 4 operations make no whole
    // iteration.
    QTest::newRow("a chunk of no iteration")
        << WorkloadKind::FloatingPoint << 1u << quint64(4) << "does not make a loop";
    QTest::newRow("a chunk past the largest count")
        << WorkloadKind::Default << 1u << quint64(kMaxOperationCount + 1) << "does not make a loop";
}

void TestSustained::refusedRequests() {
    QFETCH(WorkloadKind, kind);
    QFETCH(unsigned, workers);
    QFETCH(quint64, chunkOperations);
    QFETCH(QString, why);
    SustainedRequest request;
    request.kind = kind;
    request.workers = workers;
    request.chunkOperations = chunkOperations;
    // The workload throws on any call, so a refused request that still ran its workload would fail
    // the test.
    request.workload = [](std::uint64_t, std::uint64_t&, const WorkloadControl&) -> bool {
        throw std::logic_error("a refused run must not run its workload");
    };
    auto handle = std::make_shared<SustainedHandle>();
    // RunSustained runs on this thread, and even a refused request must leave the handle marked
    // finished.
    const SustainedOutcome outcome = RunSustained(request, handle);
    QCOMPARE(outcome.status, SustainedOutcome::Status::Failed);
    QVERIFY2(QString::fromStdString(outcome.error).contains(why), outcome.error.c_str());
    QVERIFY(outcome.samples.empty());
    QVERIFY(handle->finished());
}

QTEST_GUILESS_MAIN(TestSustained)
#include "test_sustained.moc"
