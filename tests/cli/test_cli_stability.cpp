/*
 * Tests the command line's stability test: duration parsing, refused option combinations,
 * plain-text and JSON reports, and the built executable stopped by a signal. ScriptedSeconds
 * replaces the request's clock, workload and sleep, so each sampler wait lets every worker run a
 * fixed number of chunks and only then moves the clock on, making every simulated second exact.
 * TestEnvironment plugs it in through env.testing.stability, and Run calls RunCommandLine
 * in-process with string streams, so each case checks status, stdout and stderr. The last test
 * starts the real program with QProcess, waits for its header line, then sends the signal.
 */
#include "cli/cli.h"
#include "cli/options.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sstream>

using namespace zentaro;
using namespace zentaro::cli;
using namespace std::chrono_literals;

namespace {

// The test's seconds: the sampler's wait lets each worker do `perSecond`
// chunks (of 1,000 operations), then moves the clock on by the wait. The
// workload stores `value`, except on the chunk `wrongAt` (counted from 1 over
// all workers), where it stores value + 1.
struct ScriptedSeconds {
    // Shared by the workload and sleep lambdas; lock guards budget, waiting, chunks and stop,
    // while now is atomic so the clock can read it without the lock. budget holds each worker's
    // chunks left in the current second, and waiting marks a worker blocked until it gets more.
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<int> budget;
        std::vector<bool> waiting;
        int chunks = 0;
        const std::atomic<bool>* stop = nullptr; // the run's, once a chunk began
        // Nanoseconds read by the clock; only sleepFor moves it, by exactly the wait it was asked
        // for.
        std::atomic<std::int64_t> now{5'000'000'000};
    };
    // A shared_ptr so that copies of ScriptedSeconds and every lambda built by Apply see one
    // State; a default-constructed ScriptedSeconds, as in TestEnvironment({}), gets a fresh one.
    std::shared_ptr<State> state = std::make_shared<State>();
    int perSecond = 5;
    int wrongAt = 0;

    void Apply(SustainedRequest& request) const {
        // Sizes the per-worker vectors from request.workers; this must happen before any workload
        // runs, because the workload indexes them by worker.
        state->budget.assign(request.workers, 0);
        state->waiting.assign(request.workers, false);
        request.chunkOperations = 1000;
        request.clock = [state = state] { return std::chrono::nanoseconds(state->now.load()); };
        request.workloadOf = [state = state, wrongAt = wrongAt](unsigned worker) -> WorkloadCall {
            return [state, worker, wrongAt](std::uint64_t, std::uint64_t& result,
                                            const WorkloadControl& control) {
                // Marks this worker as waiting and notifies, so a sleepFor blocked in settled()
                // can see that the previous grant is used up.
                std::unique_lock guard(state->lock);
                state->stop = control.stop;
                state->waiting[worker] = true;
                state->changed.notify_all();
                QDeadlineTimer deadline(20000);
                // Polls in 5 ms steps because setting the stop flag does not notify this condition
                // variable; the 20 s deadline keeps a stuck run from hanging the test.
                while (state->budget[worker] == 0 && !control.stop->load() &&
                       !deadline.hasExpired())
                    state->changed.wait_for(guard, 5ms);
                state->waiting[worker] = false;
                // Woken by stop or the deadline with nothing granted: result is left untouched and
                // false is returned.
                if (state->budget[worker] == 0)
                    return false;
                --state->budget[worker];
                // chunks counts across all workers, so with two workers at 5 each per second,
                // chunks 21 to 30 fall in the third second and wrongAt = 23 yields 8 there instead
                // of 7.
                result = ++state->chunks == wrongAt ? 8 : 7;
                return true;
            };
        };
        // Grants perSecond chunks to every worker, waits until all are spent and every worker is
        // waiting again, and only then advances the clock, so a sample taken after this wait
        // covers exactly perSecond × 1000 operations per worker.
        request.sleepFor = [state = state, perSecond = perSecond](std::chrono::nanoseconds d) {
            std::unique_lock guard(state->lock);
            for (int& b : state->budget)
                b += perSecond;
            state->changed.notify_all();
            QDeadlineTimer deadline(20000);
            // Every worker used its chunks up and waits again, or the run ends.
            auto settled = [&] {
                // stop stays null until some worker has started a chunk, hence the null check
                // before reading it.
                if (state->stop && state->stop->load())
                    return true;
                for (std::size_t i = 0; i < state->budget.size(); ++i) {
                    if (state->budget[i] != 0 || !state->waiting[i])
                        return false;
                }
                return true;
            };
            while (!settled() && !deadline.hasExpired())
                state->changed.wait_for(guard, 5ms);
            // Advancing after the work means the workers see the old time while running; this is
            // why a wrong value in the third second is reported "after 2 s".
            state->now += d.count();
        };
    }
};

// Fixed identity and machine with no sensor readings; the stability hook applies a copy of seconds
// that shares its State.
Environment TestEnvironment(const ScriptedSeconds& seconds) {
    Environment env;
    env.identity = [] { return Identity{"KESTRIX - Zentaro", "Zentaro", "1.0"}; };
    env.machine.cpuName = "Some CPU";
    env.machine.architecture = "x64";
    env.machine.threads = 2;
    env.machine.baseSpeed = "3600 MHz";
    env.machine.baseSpeedMhz = 3600;
    env.machine.currentSpeed = "Unknown";
    env.threads = 2;
    env.testing.stability = [seconds](SustainedRequest& request) { seconds.Apply(request); };
    return env;
}

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Converts the Qt arguments to std::string and captures both output streams so tests compare exact
// text.
Result Run(const QStringList& args, const Environment& env) {
    std::vector<std::string> a;
    for (const QString& s : args)
        a.push_back(s.toStdString());
    std::ostringstream out, err;
    const int status = RunCommandLine(a, env, out, err);
    return {status, out.str(), err.str()};
}

QString CliPath() {
    // ZENTARO_BIN_DIR is pasted onto the literal by string concatenation, so it must be a string
    // literal macro.
    return QStringLiteral(ZENTARO_BIN_DIR "/zentaro-cli");
}

// From the line that starts the test on.
std::string FromTheStart(const std::string& out) {
    const auto at = out.find("Stability test:");
    // Without the header the whole output is returned, so a failing comparison still shows
    // everything printed.
    return at == std::string::npos ? out : out.substr(at);
}

} // namespace

class TestCliStability : public QObject {
    Q_OBJECT

private slots:
    void durations_data();
    void durations();
    void optionsItRefuses_data();
    void optionsItRefuses();
    void plainTextOfAStableTest();
    void wrongValueEndsTestWithStatusOne();
    void jsonHoldsSamplesSummaryAndVerdict();
    void executableInterrupted_data();
    void executableInterrupted();
};

void TestCliStability::durations_data() {
    QTest::addColumn<QString>("text");
    // Valid durations run up to 168 h, which is 604,800 s; any longer, signed, fractional, spaced,
    // upper-case or unknown unit is refused.
    QTest::addColumn<qint64>("seconds"); // 0: refused
    QTest::newRow("seconds") << "90s" << qint64(90);
    QTest::newRow("minutes") << "10m" << qint64(600);
    QTest::newRow("hours") << "1h" << qint64(3600);
    QTest::newRow("a bare number is seconds") << "45" << qint64(45);
    QTest::newRow("the longest") << "168h" << qint64(604800);
    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("zero minutes") << "0m" << qint64(0);
    QTest::newRow("negative") << "-5m" << qint64(0);
    QTest::newRow("a plus sign") << "+5m" << qint64(0);
    QTest::newRow("a fraction") << "1.5m" << qint64(0);
    QTest::newRow("a blank before the unit") << "10 m" << qint64(0);
    QTest::newRow("a capital unit") << "10M" << qint64(0);
    QTest::newRow("a unit alone") << "m" << qint64(0);
    QTest::newRow("a unit of days") << "2d" << qint64(0);
    QTest::newRow("words") << "ten minutes" << qint64(0);
    QTest::newRow("past a week") << "169h" << qint64(0);
    QTest::newRow("past a week in seconds") << "604801" << qint64(0);
    QTest::newRow("hours that overflow") << "9223372036854775807h" << qint64(0);
    QTest::newRow("past 64 bits") << "99999999999999999999999s" << qint64(0);
}

// Each refused duration ends the program with status 2 and one line, before
// anything runs.
void TestCliStability::durations() {
    QFETCH(QString, text);
    QFETCH(qint64, seconds);
    const auto parsed = ParseDuration(text.toStdString());
    // value_or(0s) turns a refused parse into 0 so that one comparison covers both outcomes.
    QCOMPARE(parsed.value_or(0s).count(), seconds);
    if (seconds != 0)
        return;
    Environment env = TestEnvironment({});
    // Throwing here makes the test fail if the command line reads the identity before refusing the
    // duration.
    env.identity = []() -> Identity { throw std::runtime_error("must not be needed"); };
    const Result r = Run({"--stability", text}, env);
    QCOMPARE(r.status, kExitUsage);
    QVERIFY(r.out.empty());
    // Exactly one newline in stderr: the refusal is a single line.
    QCOMPARE(std::count(r.err.begin(), r.err.end(), '\n'), std::ptrdiff_t(1));
    QVERIFY2(r.err.find("stability test duration must be") != std::string::npos, r.err.c_str());
}

void TestCliStability::optionsItRefuses_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("shown");
    QTest::newRow("--single") << QStringList{"--stability", "10s", "--single"}
                              << "--stability runs the stability test alone: leave out --single";
    QTest::newRow("-n") << QStringList{"-n3", "--stability=1m"}
                        << "--stability runs the stability test alone: leave out -n";
    QTest::newRow("--info") << QStringList{"--stability", "1m", "--info"} << "leave out --info";
    QTest::newRow("--history") << QStringList{"--history", "--stability", "1m"}
                               << "--history lists the kept runs: leave out --stability";
    // A trailing --stability with nothing after it fails while reading the value, before any
    // combination check.
    QTest::newRow("no duration") << QStringList{"--stability"} << "missing value for --stability";
}

void TestCliStability::optionsItRefuses() {
    QFETCH(QStringList, args);
    QFETCH(QString, shown);
    const Result r = Run(args, TestEnvironment({}));
    QCOMPARE(r.status, kExitUsage);
    QVERIFY2(r.err.find(shown.toStdString()) != std::string::npos, r.err.c_str());
}

// Thirty scripted seconds of one worker at 20,000 operations a second: a line
// every ten seconds, then the figures and the verdict, status 0. No sensor is
// given, so none is shown.
void TestCliStability::plainTextOfAStableTest() {
    ScriptedSeconds seconds;
    // 20 chunks of 1,000 per second on one worker gives 20,000 ops/sec, printed as 0.02 million.
    seconds.perSecond = 20;
    const Result r = Run({"--stability", "30s", "--threads", "1", "--type",
                          "branch prediction "
                          "and control"},
                         TestEnvironment(seconds));
    QCOMPARE(r.err, std::string());
    QCOMPARE(r.status, kExitOk);
    QCOMPARE(FromTheStart(r.out),
             std::string("Stability test: Branch Prediction and Control, 1 worker, 30 s (Ctrl+C "
                         "ends it early)\n"
                         "10 s: 0.02 million ops/sec, no errors\n"
                         "20 s: 0.02 million ops/sec, no errors\n"
                         "30 s: 0.02 million ops/sec, no errors\n"
                         "\n"
                         "Ran for 30 s\n"
                         "Speed in the first minute: 0.02 million ops/sec\n"
                         "Lowest speed over 10 s: 0.02 million ops/sec\n"
                         "Speed at the end: 0.02 million ops/sec\n"
                         "Errors: 0\n"
                         "Verdict: Stable: no errors, speed held within 1 %\n"));
}

// A wrong value in the 23rd chunk of two workers (in the third second) ends
// the test there: the processor, the time and both values are shown, status 1.
void TestCliStability::wrongValueEndsTestWithStatusOne() {
    ScriptedSeconds seconds;
    seconds.wrongAt = 23;
    // Uses the default 5 chunks per second and env.threads = 2 workers, so the 23rd chunk lands in
    // the third second and the run ends there with status 1.
    const Result r = Run({"--stability", "1m"}, TestEnvironment(seconds));
    QCOMPARE(r.status, kExitFailure);
    const std::string text = FromTheStart(r.out);
    QVERIFY2(text.find("Ended at the first error, after 3 s\n") != std::string::npos, text.c_str());
    QVERIFY2(text.find("Errors: 1\n  logical processor ") != std::string::npos, text.c_str());
    QVERIFY2(text.find(" after 2 s: computed 8, expected 7\n") != std::string::npos, text.c_str());
    QVERIFY2(text.find("Verdict: Unstable: logical processor ") != std::string::npos, text.c_str());
    QVERIFY2(text.find(" computed a wrong value after 2 s\n") != std::string::npos, text.c_str());
}

// The samples, the summary and the verdict in one JSON object; readings no
// source gave are null, never 0.
void TestCliStability::jsonHoldsSamplesSummaryAndVerdict() {
    ScriptedSeconds seconds;
    // A bare 12 means 12 seconds; two workers × 5 chunks × 12 s × 1,000 gives the 120,000 total,
    // 5,000 per worker and 10,000 per second checked below.
    const Result r = Run({"--stability", "12", "-t", "2", "--json"}, TestEnvironment(seconds));
    QCOMPARE(r.err, std::string());
    QCOMPARE(r.status, kExitOk);
    QJsonParseError error;
    const QJsonObject root =
        QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(!root.contains("runs"));
    const QJsonObject test = root["stability"].toObject();
    QCOMPARE(test["test_type"].toString(), QString("Default"));
    QCOMPARE(test["workers"].toInt(), 2);
    QCOMPARE(test["planned_seconds"].toInt(), 12);
    QCOMPARE(test["chunk_operations"].toInt(), 1000);
    QCOMPARE(test["total_operations"].toInteger(), qint64(2 * 5 * 12 * 1000));
    QCOMPARE(test["stopped_by_user"].toBool(), false);
    const QJsonArray samples = test["samples"].toArray();
    QCOMPARE(samples.size(), 12);
    const QJsonObject last = samples.last().toObject();
    QCOMPARE(last["elapsed_seconds"].toDouble(), 12.0);
    QCOMPARE(last["ops_per_second"].toDouble(), 10000.0);
    QCOMPARE(last["slowest_worker_ops_per_second"].toDouble(), 5000.0);
    QCOMPARE(last["fastest_worker_ops_per_second"].toDouble(), 5000.0);
    // The environment supplies no clock, temperature or throttle source, so these must be null
    // rather than 0.
    for (const char* missing : {"clock_mhz", "temperature_celsius", "throttle_events"})
        QVERIFY2(last[missing].isNull(), missing);
    QCOMPARE(test["errors"].toArray().size(), 0);
    const QJsonObject summary = test["summary"].toObject();
    QCOMPARE(summary["first_minute_ops_per_second"].toDouble(), 10000.0);
    QVERIFY(summary["temperature_highest_celsius"].isNull());
    QCOMPARE(summary["error_count"].toInt(), 0);
    const QJsonObject verdict = test["verdict"].toObject();
    QCOMPARE(verdict["kind"].toString(), QString("stable"));
    QCOMPARE(verdict["text"].toString(), QString("Stable: no errors, speed held within 1 %"));
    QCOMPARE(verdict["percent"].toInt(), 1);
}

void TestCliStability::executableInterrupted_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    // The expected statuses are 128 plus the signal number, 2 for SIGINT and 15 for SIGTERM.
    QTest::newRow("Ctrl+C") << int(SIGINT) << 130;
    QTest::newRow("terminate") << int(SIGTERM) << 143;
}

// The real program, stopped early by a signal: what was measured and the
// verdict still come out, and the status says it was interrupted.
void TestCliStability::executableInterrupted() {
    QFETCH(int, signal);
    QFETCH(int, status);
    QTemporaryDir data;
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The C locale keeps number formatting predictable, and the temporary XDG_DATA_HOME keeps any
    // files the program writes out of the user's data directory.
    environment.insert("LC_ALL", "C");
    environment.insert("XDG_DATA_HOME", data.path());
    p.setProcessEnvironment(environment);
    p.start(CliPath(), {"--stability", "1h", "--threads", "1", "--no-history"});
    QVERIFY(p.waitForStarted(30000));
    QByteArray out;
    QDeadlineTimer deadline(30000);
    // Reads until the header appears so the signal arrives after the test has started, not during
    // start-up.
    while (!out.contains("Stability test:") && !deadline.hasExpired()) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    QVERIFY2(out.contains("Stability test: Default, 1 worker, 1 h 00 min"), out.constData());
    ::kill(pid_t(p.processId()), signal);
    // If the program ignores the signal it is killed, so the test fails instead of hanging.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        QFAIL("still running 30 s after the signal");
    }
    // Collects what the program printed between the signal and its exit, where the summary and
    // verdict are written.
    out += p.readAllStandardOutput();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), status);
    QCOMPARE(p.readAllStandardError(), QByteArray("zentaro-cli: interrupted\n"));
    QVERIFY2(out.contains("\nStopped after "), out.constData());
    QVERIFY2(out.contains(" of 1 h 00 min\n"), out.constData());
    QVERIFY2(out.contains("\nErrors: 0\n"), out.constData());
    QVERIFY2(out.contains("\nVerdict: "), out.constData());
}

QTEST_GUILESS_MAIN(TestCliStability)
#include "test_cli_stability.moc"
