/*
 * Checks how a run's per-second samples and computation errors become a stability verdict, and the
 * formatting helpers whose output appears inside verdict texts. SeriesOf builds synthetic
 * one-second series from per-second functions. The verdicts rows pass these series, with error
 * lists, to DecideVerdict and check the kind, percent, date, text, error count and named
 * processor. summaryOfGappySensors calls Summarise directly on readings with gaps, and the last
 * two tables pin FormatDuration and FormatThousands.
 */
#include "engine/verdict.h"

#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace zentaro;

using Samples = std::vector<SustainedSample>;
using Errors = std::vector<ComputationError>;
// Registers these types with Qt's meta-type system so they can serve as QTest data columns and be
// read back with QFETCH.
Q_DECLARE_METATYPE(Samples)
Q_DECLARE_METATYPE(Errors)
Q_DECLARE_METATYPE(zentaro::VerdictKind)

namespace {

// A series of one sample a second. speed, clock and throttle give each
// second's figures (second counts from 1); an empty one leaves them missing.
struct SeriesOf {
    // The fields are brace-initialised in this order below. speed is called for every second and
    // must be set; the three sensor functions may be left empty.
    int seconds = 0;
    std::function<double(int)> speed;
    std::function<std::optional<int>(int)> clock;
    std::function<std::optional<std::uint64_t>(int)> throttle;
    std::function<std::optional<double>(int)> temperature;

    // Sample n gets elapsedSeconds n, so a 9-sample series ends at 9 s, the figure the too-short
    // verdict reports. Slowest and fastest worker copy the total, so the workers never differ. A
    // set sensor function may still return nullopt for single seconds, leaving gaps.
    Samples make() const {
        Samples samples;
        for (int second = 1; second <= seconds; ++second) {
            SustainedSample s;
            s.elapsedSeconds = second;
            s.operationsPerSecond = speed(second);
            s.slowestWorkerPerSecond = s.fastestWorkerPerSecond = s.operationsPerSecond;
            if (clock)
                s.clockMhz = clock(second);
            if (throttle)
                s.throttleEvents = throttle(second);
            if (temperature)
                s.temperatureCelsius = temperature(second);
            samples.push_back(s);
        }
        return samples;
    }
};

double Flat(int) {
    return 100e6;
}

// Full speed for 200 s, then 14 % less, as a processor that runs hot does.
double DropsAt200(int second) {
    // 86e6 is exactly 14 % below 100e6, the percent the slowdown rows expect, and second 200 is
    // the last at full speed, matching their atSeconds of 200.
    return second <= 200 ? 100e6 : 86e6;
}

std::optional<int> ClockDropsAt200(int second) {
    return second <= 200 ? 3800 : 3100;
}

// None until the slowdown, then one a ten seconds or so, 37 at the end of 600 s.
std::optional<std::uint64_t> ThrottleFrom200(int second) {
    // The count is cumulative and integer division floors it: at second 300 it is 100 × 37 / 400 =
    // 9.
    return second <= 200 ? 0 : std::uint64_t(second - 200) * 37 / 400;
}

} // namespace

class TestVerdict : public QObject {
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void summaryOfGappySensors();
    void durations_data();
    void durations();
    void thousands_data();
    void thousands();
};

void TestVerdict::verdicts_data() {
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<Errors>("errors");
    QTest::addColumn<VerdictKind>("kind");
    QTest::addColumn<int>("percent");
    QTest::addColumn<double>("at");
    QTest::addColumn<QString>("text");

    // A perfectly flat run reports 1 %, not 0 %.
    QTest::newRow("flat: stable within the least per cent")
        << SeriesOf{600, Flat}.make() << Errors{} << VerdictKind::Stable << 1 << 0.0
        << "Stable: no errors, speed held within 1 %";
    QTest::newRow("1.5 % lower after the first minute: held within 2 %")
        << SeriesOf{600, [](int s) { return s <= 60 ? 100e6 : 98.5e6; }}.make() << Errors{}
        << VerdictKind::Stable << 2 << 0.0 << "Stable: no errors, speed held within 2 %";
    // At 55e6 that one second alone would be 45 % below; the expected 5 % shows a lone dip is not
    // taken as the run's speed.
    QTest::newRow("one second at half speed is not a slowdown")
        << SeriesOf{300, [](int s) { return s == 150 ? 55e6 : 100e6; }}.make() << Errors{}
        << VerdictKind::Stable << 5 << 0.0 << "Stable: no errors, speed held within 5 %";
    QTest::newRow("ten seconds, the shortest judged")
        << SeriesOf{10, Flat}.make() << Errors{} << VerdictKind::Stable << 1 << 0.0
        << "Stable: no errors, speed held within 1 %";
    // The parenthesis lists only the figures the samples carry, as the next three rows vary.
    QTest::newRow("slows down, with clock and throttle events")
        << SeriesOf{600, DropsAt200, ClockDropsAt200, ThrottleFrom200}.make() << Errors{}
        << VerdictKind::StableButSlows << 14 << 200.0
        << "Stable, but slows down: 14 % below the first minute after 3 min 20 s (clock 3,800 "
           "\u2192 3,100 MHz, 37 throttle events)";
    QTest::newRow("slows down, nothing known of why")
        << SeriesOf{600, DropsAt200}.make() << Errors{} << VerdictKind::StableButSlows << 14
        << 200.0 << "Stable, but slows down: 14 % below the first minute after 3 min 20 s";
    QTest::newRow("slows down, clock only")
        << SeriesOf{600, DropsAt200, ClockDropsAt200}.make() << Errors{}
        << VerdictKind::StableButSlows << 14 << 200.0
        << "Stable, but slows down: 14 % below the first minute after 3 min 20 s (clock 3,800 "
           "\u2192 3,100 MHz)";
    // The bool converts to a count of 0 up to second 300 and 1 after, so the text uses the
    // singular.
    QTest::newRow("slows down, one throttle event and no clock")
        << SeriesOf{600,
                    DropsAt200,
                    {},
                    [](int s) { return std::optional<std::uint64_t>(s > 300); }}
               .make()
        << Errors{} << VerdictKind::StableButSlows << 14 << 200.0
        << "Stable, but slows down: 14 % below the first minute after 3 min 20 s (1 throttle "
           "event)";
    // Speed falls 1e6 a minute. The first-minute mean is just under 100e6, so 5 % below it is
    // about 94.98e6, first crossed at second 360 (94e6); 359 is the last second above it.
    QTest::newRow("a gradual slowdown is dated where it passed 5 %")
        << SeriesOf{3720, [](int s) { return 100e6 - 1e6 * (s / 60); }}.make() << Errors{}
        << VerdictKind::StableButSlows << 61 << 359.0
        << "Stable, but slows down: 61 % below the first minute after 5 min 59 s";
    // Once errors exist, percent is 0 and the slowdown goes unmentioned. 724.9 s is the earlier
    // error, so processor 5 is named, and it prints as 12 min 04 s.
    QTest::newRow("an error wins over a slowdown")
        << SeriesOf{900, DropsAt200, ClockDropsAt200}.make()
        << Errors{{5, 724.9, 22, 23}, {2, 800.0, 22, 21}} << VerdictKind::Unstable << 0 << 724.9
        << "Unstable: logical processor 5 computed a wrong value after 12 min 04 s";
    // Errors arrive out of time order; 7.25 s precedes 20.0 s, so worker 0 is named.
    QTest::newRow("the earliest error is named")
        << SeriesOf{30, Flat}.make() << Errors{{3, 20.0, 1, 2}, {0, 7.25, 1, 3}}
        << VerdictKind::Unstable << 0 << 7.25
        << "Unstable: logical processor 0 computed a wrong value after 7 s";
    // An error is reported even below the ten-second minimum.
    QTest::newRow("an error in a test too short to judge")
        << SeriesOf{2, Flat}.make() << Errors{{1, 1.5, 1, 2}} << VerdictKind::Unstable << 0 << 1.5
        << "Unstable: logical processor 1 computed a wrong value after 1 s";
    QTest::newRow("stopped after 9 s")
        << SeriesOf{9, Flat}.make() << Errors{} << VerdictKind::TooShort << 0 << 9.0
        << "Too short to judge: no errors in 9 s, a verdict needs at least 10 s";
    QTest::newRow("stopped before the first sample")
        << Samples{} << Errors{} << VerdictKind::TooShort << 0 << 0.0
        << "Too short to judge: no errors in 0 s, a verdict needs at least 10 s";
}

// Besides the row's own fields, errorCount must equal the errors passed, and an Unstable verdict
// must name the worker of the error with the smallest elapsedSeconds.
void TestVerdict::verdicts() {
    QFETCH(Samples, samples);
    QFETCH(Errors, errors);
    QFETCH(VerdictKind, kind);
    QFETCH(int, percent);
    QFETCH(double, at);
    QFETCH(QString, text);
    const StabilityVerdict verdict = DecideVerdict(samples, errors);
    QCOMPARE(QString::fromStdString(verdict.text), text);
    QCOMPARE(verdict.kind, kind);
    QCOMPARE(verdict.percent, percent);
    QCOMPARE(verdict.atSeconds, at);
    QCOMPARE(verdict.summary.errorCount, errors.size());
    if (kind == VerdictKind::Unstable) {
        const auto earliest =
            std::min_element(errors.begin(), errors.end(), [](const auto& a, const auto& b) {
                return a.elapsedSeconds < b.elapsedSeconds;
            });
        QCOMPARE(verdict.processor, earliest->worker);
    }
}

// Readings that come and go: the first clock there was, the highest
// temperature, "now" only when the last sample has one, the last throttle
// count known.
void TestVerdict::summaryOfGappySensors() {
    // Speed is 100e6 to second 10, then 90e6. The clock is missing before second 3, the throttle
    // count equals the second but is missing at 20, and the temperature is 60 except 91.5 at
    // second 7 and missing at 20.
    Samples samples = SeriesOf{
        20, [](int s) { return s <= 10 ? 100e6 : 90e6; },
        [](int s) { return s < 3 ? std::nullopt : std::optional<int>(4000 + s); },
        [](int s) { return s == 20 ? std::nullopt : std::optional<std::uint64_t>(s); },
        [](int s) {
            return s == 20 ? std::nullopt : std::optional<double>(s == 7 ? 91.5 : 60.0);
        }}.make();
    const StabilitySummary s = Summarise(samples, {});
    // Only 20 seconds exist, so the first minute is all of them: (10 × 100e6 + 10 × 90e6) / 20 =
    // 95e6.
    QCOMPARE(s.firstMinutePerSecond, 95e6);
    QCOMPARE(s.lowestPerSecond, 90e6);
    QCOMPARE(s.lastPerSecond, 90e6);
    // (95e6 − 90e6) / 95e6 is about 5.26 %, not a whole number, so it is compared within a
    // tolerance.
    QVERIFY(std::abs(s.heldWithinPercent - 100.0 * 5.0 / 95.0) < 1e-9);
    QCOMPARE(s.clockFirstMhz, std::optional<int>(4003));
    QCOMPARE(s.clockLowestMhz, std::optional<int>(4016)); // mean of 4011..4020, rounded
    QCOMPARE(s.temperatureHighest, std::optional<double>(91.5));
    QVERIFY(!s.temperatureNow.has_value());
    // Second 20 has no count, so 19 from second 19 is used.
    QCOMPARE(s.throttleEvents, std::optional<std::uint64_t>(19));
    QVERIFY(s.slowdownAfterSeconds.has_value());
    QCOMPARE(*s.slowdownAfterSeconds, 10.0);

    // With no sensor functions every optional reading stays empty and SlowdownCause gives an empty
    // string, which is why the 'nothing known of why' text has no parenthesis.
    const StabilitySummary none = Summarise(SeriesOf{20, Flat}.make(), {});
    QVERIFY(!none.clockFirstMhz && !none.clockLowestMhz && !none.temperatureNow &&
            !none.temperatureHighest && !none.throttleEvents);
    QCOMPARE(SlowdownCause(none), std::string());
}

void TestVerdict::durations_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0.0 << "0 s";
    // Fractions are truncated: neither 45.9 nor 59.999 reaches the next second.
    QTest::newRow("fractions are cut off") << 45.9 << "45 s";
    QTest::newRow("just under a minute") << 59.999 << "59 s";
    QTest::newRow("a minute") << 60.0 << "1 min 00 s";
    QTest::newRow("3 min 20 s") << 200.0 << "3 min 20 s";
    QTest::newRow("seconds with two digits") << 724.5 << "12 min 04 s";
    QTest::newRow("just under an hour") << 3599.0 << "59 min 59 s";
    // From an hour on, seconds are dropped, again by truncation: 3779 s is 1 h 2 min 59 s and
    // prints 1 h 02 min. Hours never roll into days, so 90000 s is 25 h.
    QTest::newRow("an hour: minutes with two digits") << 3600.0 << "1 h 00 min";
    QTest::newRow("seconds are left out past an hour") << 3779.0 << "1 h 02 min";
    QTest::newRow("a day and more") << 90000.0 << "25 h 00 min";
    QTest::newRow("negative") << -5.0 << "0 s";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0 s";
}

void TestVerdict::durations() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(FormatDuration(seconds)), text);
}

void TestVerdict::thousands_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("small") << qint64(999) << "999";
    QTest::newRow("thousands") << qint64(3800) << "3,800";
    QTest::newRow("millions") << qint64(1234567) << "1,234,567";
    QTest::newRow("negative") << qint64(-1000) << "-1,000";
    // This value has no positive counterpart in 64 bits, so the expected text needs its full
    // magnitude without negating it first.
    QTest::newRow("most negative")
        << std::numeric_limits<qint64>::min() << "-9,223,372,036,854,775,808";
}

void TestVerdict::thousands() {
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(FormatThousands(value)), text);
}

QTEST_GUILESS_MAIN(TestVerdict)
#include "test_verdict.moc"
