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

Q_DECLARE_METATYPE(VerdictKind)
Q_DECLARE_METATYPE(StabilitySummary)
Q_DECLARE_METATYPE(std::vector<ComputationError>)
Q_DECLARE_METATYPE(SustainedOutcome::Status)

namespace {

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
    void figuresBeforeTheFirstSample();
    void figuresOfASeries();
    void missingReadingsSaySo();
    void worthKeeping_data();
    void worthKeeping();
    void recordOfAStoppedTest();
};

void TestStabilityTexts::init() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestStabilityTexts::times_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("span");
    QTest::newRow("start") << 0.0 << "0:00"
                           << "0 s";
    QTest::newRow("under a minute") << 45.4 << "0:45"
                                    << "45 s";
    QTest::newRow("minutes, seconds padded") << 200.0 << "3:20"
                                             << "3 min 20 s";
    QTest::newRow("seconds with a zero") << 724.0 << "12:04"
                                         << "12 min 04 s";
    QTest::newRow("the clock cuts, the span rounds") << 59.7 << "0:59"
                                                     << "1 min 00 s";
    QTest::newRow("an hour and more") << 3900.0 << "1:05:00"
                                      << "1 h 05 min";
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

void TestStabilityTexts::durationChoices() {
    QStringList shown;
    for (int minutes : kDurationMinutes)
        shown << DurationChoiceText(minutes);
    QCOMPARE(shown, QStringList({"1 minute", "5 minutes", "10 minutes", "30 minutes",
                                 "60 minutes", "Until stopped"}));
}

void TestStabilityTexts::verdicts_data() {
    QTest::addColumn<VerdictKind>("kind");
    QTest::addColumn<StabilitySummary>("summary");
    QTest::addColumn<std::vector<ComputationError>>("errors");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    StabilitySummary held;
    held.heldWithinPercent = 1.2;
    QTest::newRow("stable, rounded up") << VerdictKind::Stable << held
                                        << std::vector<ComputationError>{} << "en_US"
                                        << "Stable: no errors, speed held within 2 %";
    StabilitySummary faster;
    faster.heldWithinPercent = -0.5;
    QTest::newRow("stable, never below the first minute")
        << VerdictKind::Stable << faster << std::vector<ComputationError>{} << "en_US"
        << "Stable: no errors, speed held within 0 %";

    StabilitySummary slows;
    slows.heldWithinPercent = 14.2;
    slows.slowdownAfterSeconds = 200;
    slows.clockFirstMhz = 3800;
    slows.clockLowestMhz = 3100;
    slows.throttleEvents = 37;
    QTest::newRow("slows down, clock and throttling")
        << VerdictKind::StableButSlows << slows << std::vector<ComputationError>{} << "en_US"
        << "Stable, but slows down: 14 % below the first minute after 3 min 20 s (clock 3,800 "
           "→ 3,100 MHz, 37 throttle events)";
    QTest::newRow("slows down, the locale's separators")
        << VerdictKind::StableButSlows << slows << std::vector<ComputationError>{} << "de_DE"
        << "Stable, but slows down: 14 % below the first minute after 3 min 20 s (clock 3.800 "
           "→ 3.100 MHz, 37 throttle events)";
    StabilitySummary slowsNoSensors = slows;
    slowsNoSensors.clockLowestMhz.reset();
    slowsNoSensors.throttleEvents = 0;
    QTest::newRow("slows down, nothing known of why")
        << VerdictKind::StableButSlows << slowsNoSensors << std::vector<ComputationError>{}
        << "en_US"
        << "Stable, but slows down: 14 % below the first minute after 3 min 20 s";

    // Each worker keeps its first error; the verdict names the earliest.
    const std::vector<ComputationError> errors{{3, 900.0, 42, 41}, {5, 724.0, 42, 40}};
    StabilitySummary unstable;
    unstable.errorCount = 2;
    QTest::newRow("unstable, the earliest error")
        << VerdictKind::Unstable << unstable << errors << "en_US"
        << "Unstable: logical processor 5 computed a wrong value after 12 min 04 s";
    QTest::newRow("too short") << VerdictKind::TooShort << StabilitySummary{}
                               << std::vector<ComputationError>{} << "en_US"
                               << "Too short to judge";
}

void TestStabilityTexts::verdicts() {
    QFETCH(VerdictKind, kind);
    QFETCH(StabilitySummary, summary);
    QFETCH(std::vector<ComputationError>, errors);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    StabilityVerdict verdict;
    verdict.kind = kind;
    verdict.summary = summary;
    QCOMPARE(VerdictText(verdict, errors, QLocale(locale)), expected);
}

void TestStabilityTexts::figuresBeforeTheFirstSample() {
    const LiveFigures ten = FiguresOf({}, {}, std::chrono::minutes(10), QLocale());
    QCOMPARE(ten.remaining, QString("10:00"));
    QVERIFY(ten.elapsed.isEmpty() && ten.speedNow.isEmpty() && ten.errors.isEmpty());
    QVERIFY(!ten.anyError);
    QCOMPARE(FiguresOf({}, {}, std::chrono::seconds(0), QLocale()).remaining,
             QString("Until stopped"));
    // A wrong value before the first sample is counted at once.
    const LiveFigures early =
        FiguresOf({}, {{0, 0.4, 1, 2}}, std::chrono::minutes(1), QLocale());
    QCOMPARE(early.errors, QString("1"));
    QVERIFY(early.anyError);
}

// The figures follow the engine's summary of the same samples.
void TestStabilityTexts::figuresOfASeries() {
    std::vector<SustainedSample> samples;
    for (int i = 1; i <= 90; ++i)
        samples.push_back(Sample(i, i <= 60 ? 40e6 : 30e6, 3800 - i, 50.0 + (i % 20),
                                 std::uint64_t(i / 10)));
    const LiveFigures figures = FiguresOf(samples, {}, std::chrono::minutes(5), QLocale());
    const StabilitySummary summary = Summarise(samples, {});
    QCOMPARE(figures.elapsed, QString("1:30"));
    QCOMPARE(figures.remaining, QString("3:30"));
    QCOMPARE(figures.speedNow, QString("30.00 million ops/sec"));
    QCOMPARE(figures.speedFirstMinute,
             QString::fromStdString(SpeedText(summary.firstMinutePerSecond, ".")));
    QCOMPARE(figures.speedLowest, QString::fromStdString(SpeedText(summary.lowestPerSecond, ".")));
    QCOMPARE(figures.clockNow, QString("3710 MHz"));
    QCOMPARE(figures.temperature, QString("60 °C, highest 69 °C"));
    QCOMPARE(figures.throttle, QLocale().toString(qulonglong(*summary.throttleEvents)));
    QCOMPARE(figures.errors, QString("0"));
    QVERIFY(!figures.anyError);
    // Past the planned duration the remaining time stays at nothing.
    QCOMPARE(FiguresOf(samples, {}, std::chrono::minutes(1), QLocale()).remaining,
             QString("0:00"));
}

void TestStabilityTexts::missingReadingsSaySo() {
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
    QTest::newRow("completed") << S::Completed << true << false << true;
    QTest::newRow("stopped with a sample") << S::Stopped << true << false << true;
    QTest::newRow("stopped before its first second") << S::Stopped << false << false << false;
    QTest::newRow("a wrong value before the first second") << S::Completed << false << true
                                                           << true;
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
    outcome.samples = {Sample(1, 2e6, 3000, 40.5, 0), Sample(2, 2e6)};
    outcome.errors = {{2, 1.5, 7, 8}};
    StabilityVerdict verdict;
    verdict.kind = VerdictKind::Unstable;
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
    expected.plannedSeconds = 1800;
    expected.elapsedSeconds = 2.5;
    expected.chunkOperations = 123'000;
    expected.stoppedByUser = true;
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

QTEST_GUILESS_MAIN(TestStabilityTexts)
#include "test_stabilitytexts.moc"
