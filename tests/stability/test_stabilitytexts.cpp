// What the Stability Test window writes and keeps, without a window: times,
// the live figures, the verdict from the engine's kind and numbers, and the
// record the history keeps.
#include "engine/resulttext.h"
#include "history/historystore.h"
#include "stability/keeping.h"
#include "stability/stabilitytexts.h"

#include <QTest>

using namespace zentaro;
using namespace zentaro::stability;

// Registering these types as metatypes lets QTest::addColumn and QFETCH carry them through the
// data-driven rows below.
Q_DECLARE_METATYPE(VerdictKind)
Q_DECLARE_METATYPE(std::vector<SustainedSample>)
Q_DECLARE_METATYPE(std::vector<ComputationError>)
Q_DECLARE_METATYPE(SustainedOutcome::Status)

namespace {

// Sets the slowest and fastest worker rates to the overall rate, so no sample shows a spread
// between workers. Clock, temperature and throttle stay absent unless given, which
// missingReadingsSaySo relies on.
SustainedSample Sample(double elapsed, double opsPerSecond, std::optional<int> mhz = {},
                       std::optional<double> celsius = {},
                       std::optional<std::uint64_t> throttle = {}) {
    SustainedSample s;
    s.elapsedSeconds = elapsed;
    s.operationsPerSecond = opsPerSecond;
    s.slowestWorkerPerSecond = opsPerSecond;
    s.fastestWorkerPerSecond = opsPerSecond;
    s.clockMhz = mhz;
    s.temperatureCelsius = celsius;
    s.throttleEvents = throttle;
    return s;
}

} // namespace

class TestStabilityTexts : public QObject {
    Q_OBJECT

private slots:
    void init();
    void times_data();
    void times();
    void durationChoices();
    void verdicts_data();
    void verdicts();
    void verdictInTheLocalesNumbers();
    void figuresBeforeTheFirstSample();
    void figuresOfASeries();
    void missingReadingsSaySo();
    void worthKeeping_data();
    void worthKeeping();
    void recordOfAStoppedTest();
};

// Runs before every test function. QLocale() then formats numbers as in US English, which the
// default-locale expectations depend on.
void TestStabilityTexts::init() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestStabilityTexts::times_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("span");
    // Both texts cut to whole seconds rather than rounding, so 59.7 reads "0:59". From an hour on,
    // the span drops the seconds: 3900 s is 65 min, giving "1:05:00" and "1 h 05 min".
    QTest::newRow("start") << 0.0 << "0:00"
                           << "0 s";
    QTest::newRow("under a minute") << 45.4 << "0:45"
                                    << "45 s";
    QTest::newRow("minutes, seconds padded") << 200.0 << "3:20"
                                             << "3 min 20 s";
    QTest::newRow("seconds with a zero") << 724.0 << "12:04"
                                         << "12 min 04 s";
    QTest::newRow("both cut to whole seconds") << 59.7 << "0:59"
                                               << "59 s";
    QTest::newRow("an hour and more") << 3900.0 << "1:05:00"
                                      << "1 h 05 min";
    // Negative and NaN inputs both fall back to the zero texts instead of producing a sign or
    // garbage.
    QTest::newRow("negative") << -3.0 << "0:00"
                              << "0 s";
    QTest::newRow("not a number") << std::nan("") << "0:00"
                                  << "0 s";
}

void TestStabilityTexts::times() {
    QFETCH(double, seconds);
    QFETCH(QString, clock);
    QFETCH(QString, span);
    QCOMPARE(ClockText(seconds), clock);
    QCOMPARE(SpanText(seconds), span);
}

// Checks the wording and the order of kDurationMinutes together. The first choice is singular and
// the last reads "Until stopped".
void TestStabilityTexts::durationChoices() {
    QStringList shown;
    for (int minutes : kDurationMinutes)
        shown << DurationChoiceText(minutes);
    QCOMPARE(shown, QStringList({"1 minute", "5 minutes", "10 minutes", "30 minutes", "60 minutes",
                                 "Until stopped"}));
}

// Samples of a test: `fast` seconds at 40 million ops/sec, then `slow` at 34
// million; the clock falls with the speed, the throttle counters climb to
// `throttle` over the slow part.
static std::vector<SustainedSample> Series(int fast, int slow, bool clock,
                                           std::optional<std::uint64_t> throttle) {
    std::vector<SustainedSample> samples;
    for (int i = 1; i <= fast + slow; ++i) {
        const bool slowed = i > fast;
        std::optional<std::uint64_t> events;
        // A throttle of 0 gives present-but-zero counters, while nullopt leaves them unknown.
        // Integer division matters here: with throttle 1234 over 200 slow seconds, sample fast+100
        // reads 1234*100/200 = 617. With throttle 1 over 30 seconds, the count stays 0 until the
        // last sample reaches 1.
        if (throttle)
            events = slowed ? *throttle * std::uint64_t(i - fast) / std::uint64_t(slow) : 0;
        samples.push_back(Sample(i, slowed ? 34e6 : 40e6,
                                 clock ? std::optional<int>(slowed ? 3100 : 3800) : std::nullopt,
                                 std::nullopt, events));
    }
    return samples;
}

void TestStabilityTexts::verdicts_data() {
    QTest::addColumn<std::vector<SustainedSample>>("samples");
    QTest::addColumn<std::vector<ComputationError>>("errors");
    QTest::addColumn<VerdictKind>("kind");
    const std::vector<ComputationError> none;
    // Ninety seconds at a steady 40 million with no errors is the plain stable case.
    QTest::newRow("stable") << Series(90, 0, true, 0) << none << VerdictKind::Stable;
    QTest::newRow("slows down, clock and throttling")
        << Series(60, 200, true, 1234) << none << VerdictKind::StableButSlows;
    QTest::newRow("slows down, one throttle event")
        << Series(60, 30, true, 1) << none << VerdictKind::StableButSlows;
    // Without clock or throttle readings, the drop from 40 to 34 million alone still gives
    // StableButSlows.
    QTest::newRow("slows down, nothing known of why")
        << Series(60, 30, false, std::nullopt) << none << VerdictKind::StableButSlows;
    // Each worker keeps its first error; the verdict names the earliest.
    QTest::newRow("unstable") << Series(90, 0, true, 0)
                              << std::vector<ComputationError>{{3, 900.0, 42, 41},
                                                               {5, 724.0, 42, 40}}
                              << VerdictKind::Unstable;
    // Four one-second samples are too few for any verdict.
    QTest::newRow("too short") << Series(4, 0, true, 0) << none << VerdictKind::TooShort;
}

// In English the window's verdict is the engine's, word for word.
void TestStabilityTexts::verdicts() {
    QFETCH(std::vector<SustainedSample>, samples);
    QFETCH(std::vector<ComputationError>, errors);
    QFETCH(VerdictKind, kind);
    // The kind is checked first. Then the text the window builds in English must equal the
    // engine's own text exactly.
    const StabilityVerdict verdict = DecideVerdict(samples, errors);
    QCOMPARE(verdict.kind, kind);
    QCOMPARE(VerdictText(verdict, QLocale(QLocale::English, QLocale::UnitedStates)),
             QString::fromStdString(verdict.text));
}

// Numbers follow the user's locale; the words come from the language file.
void TestStabilityTexts::verdictInTheLocalesNumbers() {
    StabilityVerdict verdict;
    verdict.kind = VerdictKind::StableButSlows;
    verdict.percent = 14;
    // The 0.9 s is dropped, giving "3 min 20 s". German groups thousands with a dot (3800 as
    // "3.800", 1234 as "1.234"), while the words stay English.
    verdict.atSeconds = 200.9;
    verdict.summary.clockFirstMhz = 3800;
    verdict.summary.clockLowestMhz = 3100;
    verdict.summary.throttleEvents = 1234;
    QCOMPARE(VerdictText(verdict, QLocale(QLocale::German, QLocale::Germany)),
             QString("Stable, but slows down: 14 % below the first minute after 3 min 20 s "
                     "(clock 3.800 → 3.100 MHz, 1.234 throttle events)"));
    verdict.kind = VerdictKind::Unstable;
    verdict.processor = 5;
    verdict.atSeconds = 724;
    // QLocale() is the US English default set in init, so processor and time read as in English.
    QCOMPARE(VerdictText(verdict, QLocale()),
             QString("Unstable: logical processor 5 computed a wrong value after 12 min 04 s"));
}

void TestStabilityTexts::figuresBeforeTheFirstSample() {
    // With no samples, the remaining time is the whole planned duration and the other live figures
    // stay empty.
    const LiveFigures ten = FiguresOf({}, {}, std::chrono::minutes(10), QLocale());
    QCOMPARE(ten.remaining, QString("10:00"));
    QVERIFY(ten.elapsed.isEmpty() && ten.speedNow.isEmpty() && ten.errors.isEmpty());
    QVERIFY(!ten.anyError);
    // A zero duration means an open-ended run, shown as "Until stopped" instead of a countdown.
    QCOMPARE(FiguresOf({}, {}, std::chrono::seconds(0), QLocale()).remaining,
             QString("Until stopped"));
    // A wrong value before the first sample is counted at once.
    const LiveFigures early = FiguresOf({}, {{0, 0.4, 1, 2}}, std::chrono::minutes(1), QLocale());
    QCOMPARE(early.errors, QString("1"));
    QVERIFY(early.anyError);
}

// The figures follow the engine's summary of the same samples.
void TestStabilityTexts::figuresOfASeries() {
    std::vector<SustainedSample> samples;
    // The worked numbers: the last sample is at 90 s with 30 million ops/sec and clock 3800-90 =
    // 3710. Its temperature is 50+90%20 = 60, and the highest is 69, reached whenever i%20 is 19.
    // The throttle counter climbs as i/10.
    for (int i = 1; i <= 90; ++i)
        samples.push_back(
            Sample(i, i <= 60 ? 40e6 : 30e6, 3800 - i, 50.0 + (i % 20), std::uint64_t(i / 10)));
    const LiveFigures figures = FiguresOf(samples, {}, std::chrono::minutes(5), QLocale());
    const StabilitySummary summary = Summarise(samples, {});
    QCOMPARE(figures.elapsed, QString("1:30"));
    // Five minutes minus 90 s elapsed leaves 210 s, shown as "3:30".
    QCOMPARE(figures.remaining, QString("3:30"));
    QCOMPARE(figures.speedNow, QString("30.00 million ops/sec"));
    // The first-minute and lowest speeds are checked against the engine's summary with a "."
    // separator, not against fixed strings.
    QCOMPARE(figures.speedFirstMinute,
             QString::fromStdString(SpeedText(summary.firstMinutePerSecond, ".")));
    QCOMPARE(figures.speedLowest, QString::fromStdString(SpeedText(summary.lowestPerSecond, ".")));
    QCOMPARE(figures.clockNow, QString("3710 MHz"));
    QCOMPARE(figures.temperature, QString("60 °C, highest 69 °C"));
    QCOMPARE(figures.throttle, QLocale().toString(qulonglong(*summary.throttleEvents)));
    QCOMPARE(figures.errors, QString("0"));
    QVERIFY(!figures.anyError);
    // Past the planned duration the remaining time stays at nothing.
    QCOMPARE(FiguresOf(samples, {}, std::chrono::minutes(1), QLocale()).remaining, QString("0:00"));
}

void TestStabilityTexts::missingReadingsSaySo() {
    // These samples carry no clock, temperature or throttle readings, so each of those figures
    // must say "Not available" rather than stay empty.
    const std::vector<SustainedSample> samples{Sample(1, 1e6), Sample(2, 1e6)};
    const LiveFigures figures = FiguresOf(samples, {}, std::chrono::minutes(1), QLocale());
    QCOMPARE(figures.clockNow, QString("Not available"));
    QCOMPARE(figures.temperature, QString("Not available"));
    QCOMPARE(figures.throttle, QString("Not available"));
}

void TestStabilityTexts::worthKeeping_data() {
    QTest::addColumn<SustainedOutcome::Status>("status");
    QTest::addColumn<bool>("sample");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("worth");
    using S = SustainedOutcome::Status;
    // By these rows, a run with at least one sample is kept whether completed or stopped. A wrong
    // value alone also keeps it, while a stopped run with neither is dropped.
    QTest::newRow("completed") << S::Completed << true << false << true;
    QTest::newRow("stopped with a sample") << S::Stopped << true << false << true;
    QTest::newRow("stopped before its first second") << S::Stopped << false << false << false;
    QTest::newRow("a wrong value before the first second") << S::Completed << false << true << true;
    // The failed row has neither a sample nor an error.
    QTest::newRow("failed") << S::Failed << false << false << false;
}

void TestStabilityTexts::worthKeeping() {
    QFETCH(SustainedOutcome::Status, status);
    QFETCH(bool, sample);
    QFETCH(bool, error);
    QFETCH(bool, worth);
    SustainedOutcome outcome;
    outcome.status = status;
    if (sample)
        outcome.samples.push_back(Sample(1, 1e6));
    if (error)
        outcome.errors.push_back({0, 0.5, 1, 2});
    QCOMPARE(WorthKeeping(outcome), worth);
}

void TestStabilityTexts::recordOfAStoppedTest() {
    SustainedOutcome outcome;
    outcome.status = SustainedOutcome::Status::Stopped;
    outcome.kind = WorkloadKind::BitwiseLogic;
    outcome.workers = 4;
    outcome.chunkOperations = 123'000;
    outcome.elapsedSeconds = 2.5;
    // The second sample lacks every reading. The record must keep both samples exactly as they
    // were taken.
    outcome.samples = {Sample(1, 2e6, 3000, 40.5, 0), Sample(2, 2e6)};
    outcome.errors = {{2, 1.5, 7, 8}};
    StabilityVerdict verdict;
    verdict.kind = VerdictKind::Unstable;
    // The record takes the verdict's text as given, not rebuilt from the kind.
    verdict.text = "Unstable: the engine's words";
    TestFacts facts;
    facts.startedUtcUs = 1'700'000'000'000'000;
    facts.planned = std::chrono::minutes(30);
    facts.processorName = "P";
    facts.operatingSystem = "OS";
    facts.programVersion = "9.9";
    facts.machineKey = "key";

    history::StabilityTest expected;
    expected.startedUtcUs = facts.startedUtcUs;
    expected.source = history::Source::Window;
    expected.testType = "Bitwise Logic";
    expected.workers = 4;
    // The 30-minute plan is stored as 1800 seconds.
    expected.plannedSeconds = 1800;
    expected.elapsedSeconds = 2.5;
    expected.chunkOperations = 123'000;
    // The Stopped status becomes stoppedByUser in the record.
    expected.stoppedByUser = true;
    // The kind is stored as a lowercase word, and the workload kind as "Bitwise Logic".
    expected.verdictKind = "unstable";
    expected.verdictText = "Unstable: the engine's words";
    expected.processorName = "P";
    expected.operatingSystem = "OS";
    expected.programVersion = "9.9";
    expected.machineKey = "key";
    expected.errors = outcome.errors;
    expected.samples = outcome.samples;
    QVERIFY(RecordOf(outcome, verdict, facts) == expected);
}

// A core application without a GUI is enough here, since none of these checks opens a window.
QTEST_GUILESS_MAIN(TestStabilityTexts)
#include "test_stabilitytexts.moc"
