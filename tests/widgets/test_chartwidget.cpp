// The chart: its ticks, date and elapsed labels, thinning and median on their
// own, and the real widget offscreen: light and dark palettes, the pointer's
// description, clicks, a scale of 2, and a long series' spikes.
#include "widgets/chartwidget.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <ctime>
#include <limits>
#include <random>
#include <set>

using namespace zentaro::widgets;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A relative tolerance of 1e-9 of the larger magnitude, never less than 1e-9 absolute. Near 4e12,
// for example, it allows a difference of about 4000, so tick arithmetic at large scales is not
// held to exact equality.
bool Close(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

// The trailing Z in each string fixes the moment in UTC, so the seconds returned do not depend on
// TZ; only how DateTicks labels them does.
double Utc(const char* iso) {
    return static_cast<double>(
        QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch());
}

// tzset makes the C library reread TZ; without it, local-time conversions could keep the previous
// zone.
void SetTimeZone(const QByteArray& tz) {
    qputenv("TZ", tz);
    tzset();
}

// How far apart two colours are in lightness, 0 to 255.
int Contrast(QColor a, QColor b) {
    // Compares lightness only, so two different hues of equal lightness count as 0.
    return std::abs(a.lightness() - b.lightness());
}

// Each RGB channel must lie within the tolerance; alpha is ignored.
bool Same(QColor a, QColor b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Base and Window share one colour and Text and WindowText another, so whichever role the chart
// paints with, the test knows the colour.
QPalette Palette(QColor base, QColor text, QColor mid) {
    QPalette p;
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Window, base);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Mid, mid);
    return p;
}

ChartSeries Series(std::vector<ChartPoint> points, ChartAxis axis = ChartAxis::Left) {
    ChartSeries s;
    s.points = std::move(points);
    s.axis = axis;
    return s;
}

// The colour found nearest to `at` (within a few pixels) that differs most from `base`.
QColor Strongest(const QImage& image, QPointF at, QColor base, int reach = 2) {
    // Starting from base means that when nothing nearby differs, base itself comes back with a
    // contrast of 0. Ties keep the first pixel found, scanning from the top left.
    QColor best = base;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const QPoint p = at.toPoint() + QPoint(dx, dy);
            // Pixels outside the image are skipped, so points near an edge can still be probed.
            if (!image.rect().contains(p))
                continue;
            const QColor c = image.pixelColor(p);
            if (Contrast(c, base) > Contrast(best, base))
                best = c;
        }
    return best;
}

// Whether a pixel of about this colour is within `reach` of `at`.
bool Has(const QImage& image, QPointF at, QColor colour, int reach = 2) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const QPoint p = at.toPoint() + QPoint(dx, dy);
            // The tolerance of 40 per channel lets antialiased edges of a line still count as its
            // colour.
            if (image.rect().contains(p) && Same(image.pixelColor(p), colour, 40))
                return true;
        }
    return false;
}

} // namespace

// Lets QTest data columns carry a list of series.
Q_DECLARE_METATYPE(std::vector<ChartSeries>)

class TestChartWidget : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void numberTicks_data();
    void numberTicks();
    void dateTicks_data();
    void dateTicks();
    void elapsedTicks_data();
    void elapsedTicks();
    void extremeRangesStayFinite_data();
    void extremeRangesStayFinite();
    void elapsedLabels_data();
    void elapsedLabels();
    void thinning_data();
    void thinning();
    void median_data();
    void median();

    void emptyChartDrawsTheFrameOnly_data();
    void emptyChartDrawsTheFrameOnly();
    void followsThePalette_data();
    void followsThePalette();
    void medianLine();
    void hoverShowsTheDescription_data();
    void hoverShowsTheDescription();
    void clickChoosesAPoint_data();
    void clickChoosesAPoint();
    void scaleOfTwoKeepsTheLayout();
    void longSeriesKeepsItsSpikes();
    void appendedPointsWidenTheScale();

private:
    // The TZ seen at start. A null array means TZ was unset, and cleanupTestCase then unsets it
    // rather than setting it empty.
    QByteArray savedTz_;
};

// Every test runs under UTC unless it sets a zone itself, so labels do not depend on the machine's
// zone.
void TestChartWidget::initTestCase() {
    savedTz_ = qgetenv("TZ");
    SetTimeZone("UTC");
}

void TestChartWidget::cleanupTestCase() {
    if (savedTz_.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz_);
    tzset();
}

// For example, "ordinary" rounds 0..97 out to 0..100 in steps of 20, and "flat" widens 100..100 to
// 90..110 in steps of 5. "inverted" gives the same as 0..10, so the order of the ends does not
// matter. No data or infinite data fall back to 0..1 in steps of 0.2, and "extremes" is held to
// ±1e300.
void TestChartWidget::numberTicks_data() {
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("firstLabel");
    QTest::newRow("ordinary") << 0.0 << 97.0 << 0.0 << 100.0 << 20.0 << "0";
    QTest::newRow("decimals") << 3.2 << 8.9 << 3.0 << 9.0 << 1.0 << "3";
    QTest::newRow("tiny") << 0.0001 << 0.00035 << 0.0001 << 0.00035 << 0.00005 << "0.00010";
    QTest::newRow("huge") << 0.0 << 3.7e12 << 0.0 << 4e12 << 1e12 << "0";
    QTest::newRow("negative") << -37.0 << -3.0 << -40.0 << 0.0 << 10.0 << "-40";
    QTest::newRow("across zero") << -2.5 << 7.5 << -4.0 << 8.0 << 2.0 << "-4";
    QTest::newRow("inverted") << 10.0 << 0.0 << 0.0 << 10.0 << 2.0 << "0";
    QTest::newRow("flat") << 100.0 << 100.0 << 90.0 << 110.0 << 5.0 << "90";
    QTest::newRow("flat at zero") << 0.0 << 0.0 << -1.0 << 1.0 << 0.5 << "-1.0";
    QTest::newRow("single negative point") << -4.0 << -4.0 << -4.4 << -3.6 << 0.2 << "-4.4";
    // Ticks 2 apart at 1e9 share most of their digits; the labels must still differ and are
    // written without an exponent.
    QTest::newRow("far from zero") << 1e9 << 1e9 + 10 << 1e9 << 1e9 + 10 << 2.0 << "1000000000";
    QTest::newRow("empty") << kNaN << kNaN << 0.0 << 1.0 << 0.2 << "0.0";
    QTest::newRow("infinite") << -kInf << kInf << 0.0 << 1.0 << 0.2 << "0.0";
    QTest::newRow("one end infinite") << 5.0 << kInf << 4.4 << 5.6 << 0.2 << "4.4";
    QTest::newRow("extremes") << -1e308 << 1e308 << -1e300 << 1e300 << 5e299 << "-1e+300";
}

// The ticks must number from 4 to kMaxTicks, run evenly by step from min to max, and each carry a
// label.
void TestChartWidget::numberTicks() {
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, step);
    QFETCH(QString, firstLabel);
    const ChartTicks t = NumberTicks(lo, hi, QLocale::c());
    QVERIFY2(Close(t.min, min), qPrintable(QString::number(t.min)));
    QVERIFY2(Close(t.max, max), qPrintable(QString::number(t.max)));
    QVERIFY2(Close(t.step, step), qPrintable(QString::number(t.step)));
    QVERIFY(t.values.size() >= 4 && t.values.size() <= static_cast<std::size_t>(kMaxTicks));
    QCOMPARE(t.labels.size(), t.values.size());
    QCOMPARE(t.values.front(), t.min);
    QCOMPARE(t.values.back(), t.max);
    for (std::size_t i = 1; i < t.values.size(); ++i) {
        QVERIFY(std::isfinite(t.values[i]));
        QVERIFY(Close(t.values[i] - t.values[i - 1], t.step));
    }
    QCOMPARE(t.labels.front(), firstLabel);
    // Each label once: no two ticks may read the same.
    QCOMPARE(std::set<QString>(t.labels.begin(), t.labels.end()).size(), t.labels.size());
}

// Each row checks the labels chosen for a span. About 38 minutes gives 10-minute ticks from 14:00
// to 14:50, and a single moment is widened to half an hour on each side. Longer spans give ticks
// every 3 hours, every 2 days, every 2 months or every 2 years, with the label form changing to
// match.
void TestChartWidget::dateTicks_data() {
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("minutes") << QByteArray("UTC") << Utc("2026-12-12T14:03:10Z")
                             << Utc("2026-12-12T14:41:00Z")
                             << QStringList{"14:00", "14:10", "14:20", "14:30", "14:40", "14:50"};
    // The same moments where the clocks read 5:30 later: ticks at round local times.
    QTest::newRow("minutes, local time")
        << QByteArray("XST-5:30") << Utc("2026-12-12T08:33:10Z") << Utc("2026-12-12T09:11:00Z")
        << QStringList{"14:00", "14:10", "14:20", "14:30", "14:40", "14:50"};
    QTest::newRow("hours") << QByteArray("UTC") << Utc("2026-12-12T03:20:00Z")
                           << Utc("2026-12-12T20:10:00Z")
                           << QStringList{"03:00", "06:00", "09:00", "12:00",
                                          "15:00", "18:00", "21:00"};
    QTest::newRow("one moment") << QByteArray("UTC") << Utc("2026-12-12T14:00:00Z")
                                << Utc("2026-12-12T14:00:00Z")
                                << QStringList{"13:30", "13:40", "13:50", "14:00",
                                               "14:10", "14:20", "14:30"};
    QTest::newRow("days") << QByteArray("UTC") << Utc("2026-12-01T05:00:00Z")
                          << Utc("2026-12-12T20:00:00Z")
                          << QStringList{"1 Dec", "3 Dec",  "5 Dec", "7 Dec",
                                         "9 Dec", "11 Dec", "13 Dec"};
    QTest::newRow("months") << QByteArray("UTC") << Utc("2026-01-15T00:00:00Z")
                            << Utc("2026-11-20T00:00:00Z")
                            << QStringList{"Jan 2026", "Mar 2026", "May 2026", "Jul 2026",
                                           "Sep 2026", "Nov 2026", "Jan 2027"};
    QTest::newRow("years") << QByteArray("UTC") << Utc("2015-06-01T00:00:00Z")
                           << Utc("2026-03-01T00:00:00Z")
                           << QStringList{"2014", "2016", "2018", "2020",
                                          "2022", "2024", "2026", "2028"};
}

// The zone is set to UTC again right after the call and before any QCOMPARE; a failing compare
// returns at once and would otherwise leave the row's zone for the rows after it.
void TestChartWidget::dateTicks() {
    QFETCH(QByteArray, tz);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(QStringList, labels);
    SetTimeZone(tz);
    const ChartTicks t = DateTicks(lo, hi, QLocale::c());
    SetTimeZone("UTC");
    QCOMPARE(QStringList(t.labels.begin(), t.labels.end()), labels);
    // The ticks enclose the whole span of the data.
    QVERIFY(t.min <= lo && t.max >= hi);
    QCOMPARE(t.values.front(), t.min);
    QCOMPARE(t.values.back(), t.max);
    QVERIFY(std::is_sorted(t.values.begin(), t.values.end()));
}

// 0..47 s gives 10-second ticks up to 0:50, and 1000 s gives 5-minute ticks up to 20:00. 11520 s
// (3.2 h) gives 30-minute ticks up to 3:30:00, with labels switching to hours once they reach one.
// A zero span and no data both give the first minute in 10-second steps.
void TestChartWidget::elapsedTicks_data() {
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("seconds") << 0.0 << 47.0
                             << QStringList{"0:00", "0:10", "0:20", "0:30", "0:40", "0:50"};
    QTest::newRow("minutes") << 0.0 << 1000.0
                             << QStringList{"0:00", "5:00", "10:00", "15:00", "20:00"};
    QTest::newRow("hours") << 0.0 << 11520.0
                           << QStringList{"0:00",    "30:00",   "1:00:00", "1:30:00",
                                          "2:00:00", "2:30:00", "3:00:00", "3:30:00"};
    QTest::newRow("the first point")
        << 0.0 << 0.0 << QStringList{"0:00", "0:10", "0:20", "0:30", "0:40", "0:50", "1:00"};
    QTest::newRow("no points") << kNaN << kNaN << QStringList{"0:00", "0:10", "0:20", "0:30",
                                                              "0:40", "0:50", "1:00"};
}

void TestChartWidget::elapsedTicks() {
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(QStringList, labels);
    const ChartTicks t = ElapsedTicks(lo, hi);
    QCOMPARE(QStringList(t.labels.begin(), t.labels.end()), labels);
    QCOMPARE(t.values.front(), t.min);
    QCOMPARE(t.values.back(), t.max);
}

using TickMaker = std::function<ChartTicks(double, double)>;
// Lets a data column hold the tick function, so one test body covers all three kinds of ticks.
Q_DECLARE_METATYPE(TickMaker)

void TestChartWidget::extremeRangesStayFinite_data() {
    QTest::addColumn<TickMaker>("make");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    // Each lambda fixes the C locale where one is taken, so all three share one signature.
    const TickMaker number = [](double lo, double hi) { return NumberTicks(lo, hi, QLocale::c()); };
    const TickMaker date = [](double lo, double hi) { return DateTicks(lo, hi, QLocale::c()); };
    const TickMaker elapsed = [](double lo, double hi) { return ElapsedTicks(lo, hi); };
    // 4e-320 lies below the normal double range; a step derived from it must still come out
    // positive and finite.
    QTest::newRow("number, denormal") << number << 4e-320 << 4e-320;
    QTest::newRow("number, flat and huge") << number << 1e300 << 1e300;
    QTest::newRow("date, none") << date << kNaN << kNaN;
    // ±1e18 seconds lies far outside any calendar date.
    QTest::newRow("date, beyond the calendar") << date << -1e18 << 1e18;
    QTest::newRow("date, flat and huge") << date << 1e300 << 1e300;
    QTest::newRow("elapsed, flat and huge") << elapsed << 1e300 << 1e300;
    QTest::newRow("elapsed, everything") << elapsed << -kInf << kInf;
    QTest::newRow("elapsed, up to huge") << elapsed << 0.0 << 1e300;
}

// Whatever the data, an axis gets a few distinct finite ticks and no endless loop.
void TestChartWidget::extremeRangesStayFinite() {
    QFETCH(TickMaker, make);
    QFETCH(double, lo);
    QFETCH(double, hi);
    const ChartTicks t = make(lo, hi);
    QVERIFY(t.values.size() >= 2 && t.values.size() <= std::size_t(kMaxTicks));
    QCOMPARE(t.labels.size(), t.values.size());
    for (std::size_t i = 0; i < t.values.size(); ++i) {
        QVERIFY(std::isfinite(t.values[i]));
        // Strictly increasing, so a step that vanishes beside a huge value, where 1e300 + step ==
        // 1e300, fails here.
        QVERIFY(i == 0 || t.values[i] > t.values[i - 1]);
    }
    QVERIFY(std::isfinite(t.step) && t.step > 0);
}

// 59.6 rounds to the nearest second and gives 1:00, not 0:59. Hours do not wrap into days: 90000 s
// is 25 hours. A negative time gets a leading minus (-90 gives "-1:30"), and NaN gives an empty
// label.
void TestChartWidget::elapsedLabels_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("start") << 0.0 << "0:00";
    QTest::newRow("half a minute") << 30.0 << "0:30";
    QTest::newRow("minutes") << 300.0 << "5:00";
    QTest::newRow("rounded up to a minute") << 59.6 << "1:00";
    QTest::newRow("an hour and more") << 3900.0 << "1:05:00";
    QTest::newRow("more than a day") << 90000.0 << "25:00:00";
    QTest::newRow("before the start") << -90.0 << "-1:30";
    QTest::newRow("not a number") << kNaN << "";
}

void TestChartWidget::elapsedLabels() {
    QFETCH(double, seconds);
    QFETCH(QString, label);
    QCOMPARE(ElapsedLabel(seconds), label);
}

void TestChartWidget::thinning_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("columns");
    // With 7, each index i where i % 7 == 3 is NaN.
    QTest::addColumn<int>("nanEvery"); // 0: every point finite
    QTest::newRow("100,000 into 600") << 100000 << 600 << 0;
    QTest::newRow("100,000 into 1") << 100000 << 1 << 0;
    QTest::newRow("with gaps") << 100000 << 600 << 7;
    QTest::newRow("fewer than columns") << 50 << 600 << 0;
}

void TestChartWidget::thinning() {
    QFETCH(int, count);
    QFETCH(int, columns);
    QFETCH(int, nanEvery);
    // A fixed seed makes the data, and any failure, the same on every run.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> noise(0, 1);
    std::vector<ChartPoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back({double(i), (nanEvery && i % nanEvery == 3) ? kNaN : noise(random)});
    // Returns indices into points for the range 0..count.
    const std::vector<int> kept = ThinToColumns(points, 0, count, columns);

    QVERIFY(std::is_sorted(kept.begin(), kept.end()));
    // Sorted with no neighbours equal means no duplicates, so a point that is both first and
    // lowest in its column is kept once.
    QVERIFY(std::adjacent_find(kept.begin(), kept.end()) == kept.end());
    // Splits indices over the columns in proportion: with 100000 points and 600 columns, index 500
    // falls in column 500 * 600 / 100000 = 3. The checks below hold only if ThinToColumns splits
    // the same way.
    auto columnOf = [&](int i) { return static_cast<int>(double(i) * columns / count); };
    std::vector<std::vector<int>> perColumn(static_cast<std::size_t>(columns));
    for (const int i : kept) {
        // No NaN point is ever kept.
        QVERIFY(std::isfinite(points[std::size_t(i)].y));
        perColumn[std::size_t(columnOf(i))].push_back(i);
    }
    // Every column keeps its first, last, lowest and highest point, and no more.
    std::vector<std::vector<int>> all(static_cast<std::size_t>(columns));
    for (int i = 0; i < count; ++i)
        if (std::isfinite(points[std::size_t(i)].y))
            all[std::size_t(columnOf(i))].push_back(i);
    for (std::size_t c = 0; c < all.size(); ++c) {
        const auto& in = all[c];
        const auto& out = perColumn[c];
        QVERIFY(out.size() <= 4);
        // Columns with no finite point or only one keep exactly that. In "fewer than columns", 50
        // points over 600 columns put each point alone in its own column.
        if (in.size() <= 1) {
            QCOMPARE(out, in);
            continue;
        }
        auto y = [&](int i) { return points[std::size_t(i)].y; };
        const int lowest =
            *std::min_element(in.begin(), in.end(), [&](int a, int b) { return y(a) < y(b); });
        const int highest =
            *std::max_element(in.begin(), in.end(), [&](int a, int b) { return y(a) < y(b); });
        for (const int must : {in.front(), in.back(), lowest, highest})
            QVERIFY2(std::find(out.begin(), out.end(), must) != out.end(),
                     qPrintable(QStringLiteral("column %1 lacks point %2").arg(c).arg(must)));
    }
}

// An even count averages the two middle values ({1,2,3,4} gives 2.5). Non-finite values are
// dropped first ({5,1} gives 3), and when nothing finite remains there is no median.
void TestChartWidget::median_data() {
    QTest::addColumn<QList<double>>("ys");
    QTest::addColumn<bool>("some");
    QTest::addColumn<double>("median");
    QTest::newRow("odd") << QList<double>{3, 1, 2} << true << 2.0;
    QTest::newRow("even") << QList<double>{4, 1, 3, 2} << true << 2.5;
    QTest::newRow("single") << QList<double>{7} << true << 7.0;
    QTest::newRow("non-finite skipped") << QList<double>{kNaN, 5, kInf, 1} << true << 3.0;
    QTest::newRow("empty") << QList<double>{} << false << 0.0;
    QTest::newRow("nothing finite") << QList<double>{kNaN, -kInf} << false << 0.0;
}

void TestChartWidget::median() {
    QFETCH(QList<double>, ys);
    QFETCH(bool, some);
    QFETCH(double, median);
    std::vector<ChartPoint> points;
    // x is only the index; MedianY is checked on the y values alone.
    for (const double y : ys)
        points.push_back({double(points.size()), y});
    const std::optional<double> m = MedianY(points);
    QCOMPARE(m.has_value(), some);
    if (some)
        QCOMPARE(*m, median);
}

void TestChartWidget::emptyChartDrawsTheFrameOnly_data() {
    QTest::addColumn<std::vector<ChartSeries>>("series");
    QTest::newRow("no series") << std::vector<ChartSeries>{};
    QTest::newRow("a series without points") << std::vector<ChartSeries>{Series({})};
    QTest::newRow("only non-finite points")
        << std::vector<ChartSeries>{Series({{kNaN, 1}, {2, kInf}, {kInf, kNaN}})};
}

// All three rows must draw the same frame: every series is empty or has no finite point.
void TestChartWidget::emptyChartDrawsTheFrameOnly() {
    QFETCH(std::vector<ChartSeries>, series);
    ChartWidget chart;
    chart.setPalette(Palette(Qt::white, Qt::black, QColor(160, 160, 160)));
    chart.setAxisTitles(QStringLiteral("Speed"), QStringLiteral("Clock"));
    chart.resize(300, 200);
    chart.setSeries(series);
    const QImage image = chart.grab().toImage();
    // Crisp lines of the palette's colours on its base, nothing else: no
    // labels, no blended pixels.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) | 0xff000000u);
    // Exactly the base, text and mid colours: any label text or antialiased pixel would add a
    // fourth.
    QCOMPARE(colours, (std::set<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(160, 160, 160)}));
    // With nothing plotted, even a series that exists reports (-1, -1) for its point.
    QCOMPARE(chart.pointPosition(0, 0), QPointF(-1, -1));
    QVERIFY(chart.shownText().isEmpty());
}

void TestChartWidget::followsThePalette_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << Palette(QColor(250, 250, 250), QColor(20, 20, 20),
                                      QColor(190, 190, 190));
    QTest::newRow("dark") << Palette(QColor(30, 30, 30), QColor(230, 230, 230), QColor(80, 80, 80));
}

// Series are set before the palette, so a palette given after the data must still be used.
void TestChartWidget::followsThePalette() {
    QFETCH(QPalette, palette);
    const QColor base = palette.color(QPalette::Base);
    ChartWidget chart;
    chart.resize(400, 250);
    std::vector<ChartSeries> series;
    for (int s = 0; s < 4; ++s) // each of the first colours of the set
        series.push_back(Series({{0, 10.0 + 30 * s}, {50, 20.0 + 30 * s}, {100, 15.0 + 30 * s}}));
    chart.setSeries(series);
    chart.setPalette(palette);
    const QImage image = chart.grab().toImage();
    // Both corners show Base, so the background is filled from the palette, not with a fixed
    // colour.
    QCOMPARE(image.pixelColor(1, 1), base);
    QCOMPARE(image.pixelColor(image.width() - 2, image.height() - 2), base);
    for (int s = 0; s < 4; ++s) {
        // Point 1 (x = 50) is the middle one; Strongest picks the line's colour out of the pixels
        // around it.
        const QColor drawn = Strongest(image, chart.pointPosition(s, 1), base);
        // The colours given to the first four series must keep a lightness contrast of at least 60
        // on both a light and a dark base.
        QVERIFY2(Contrast(drawn, base) >= 60,
                 qPrintable(
                     QStringLiteral("series %1: %2 on %3").arg(s).arg(drawn.name(), base.name())));
    }

    // A palette change repaints with the new colours.
    const QPalette other = Palette(QColor(0, 0, 120), Qt::yellow, Qt::gray);
    chart.setPalette(other);
    QCOMPARE(chart.grab().toImage().pixelColor(1, 1), QColor(0, 0, 120));
}

// The median of 80, 100, 30, 10 and 0 is 30, the y of point 2. Between points 0 and 1 the line
// runs from 80 to 100, well above that row, so any series colour found there comes from the median
// line.
void TestChartWidget::medianLine() {
    ChartWidget chart;
    chart.setPalette(Palette(Qt::white, Qt::black, Qt::gray));
    chart.resize(400, 250);
    ChartSeries s = Series({{0, 80}, {1, 100}, {2, 30}, {3, 10}, {4, 0}});
    s.colour = QColor(200, 0, 0);
    auto colouredOnMedianRow = [&] {
        const QImage image = chart.grab().toImage();
        // y of the median (30) is the third point's; look along the row between
        // the first two points, where the series' own line is far away.
        const QPointF median = chart.pointPosition(0, 2);
        int coloured = 0;
        const int from = int(chart.pointPosition(0, 0).x()) + 8;
        const int to = int(chart.pointPosition(0, 1).x()) - 20;
        for (int x = from; x < to; ++x)
            coloured += Same(image.pixelColor(x, int(median.y())), s.colour, 60) ? 1 : 0;
        return std::pair{coloured, to - from};
    };
    chart.setSeries({s});
    // Without medianLine, nothing of the series' colour appears on that row.
    QCOMPARE(colouredOnMedianRow().first, 0);
    s.medianLine = true;
    chart.setSeries({s});
    const auto [coloured, length] = colouredOnMedianRow();
    // Dashed: some of the row, not all of it.
    QVERIFY2(coloured > length / 4 && coloured < length,
             qPrintable(QStringLiteral("%1 of %2").arg(coloured).arg(length)));
}

using Describer = std::function<QString(int, int)>;
Q_DECLARE_METATYPE(Describer)

void TestChartWidget::hoverShowsTheDescription_data() {
    // A describer's text is used as given. Without one, the text is the x value as the elapsed
    // axis writes it (90 s is 1:30) and the y value (1234), with the series' name as a first line
    // when there is one.
    QTest::addColumn<Describer>("describer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("describer") << Describer([](int s, int i) {
        return QStringLiteral("run %1 of series %2").arg(i).arg(s);
    }) << QString() << "run 1 of series 0";
    QTest::newRow("as the axes write it") << Describer() << QString() << "1:30\n1234";
    QTest::newRow("with the series' name")
        << Describer() << QStringLiteral("Speed") << "Speed\n1:30\n1234";
}

void TestChartWidget::hoverShowsTheDescription() {
    QFETCH(Describer, describer);
    QFETCH(QString, name);
    QFETCH(QString, text);
    ChartWidget chart;
    chart.setLocale(QLocale::c());
    chart.setXKind(ChartXKind::Elapsed);
    chart.resize(400, 250);
    ChartSeries s = Series({{0, 1000}, {90, 1234}, {180, 1500}});
    s.name = name;
    chart.setSeries({s});
    chart.setDescriber(describer);
    chart.show();
    // The window must be exposed before the mouse events below act as they would in use.
    QVERIFY(QTest::qWaitForWindowExposed(&chart));

    auto move = [&](QPointF to) {
        QMouseEvent event(QEvent::MouseMove, to, chart.mapToGlobal(to), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&chart, &event);
    };
    const QPointF point = chart.pointPosition(0, 1);
    const QImage before = chart.grab().toImage();
    // A point a few pixels off counts as hovered, while 40 pixels off in both directions does not.
    move(point + QPointF(3, -2));
    QCOMPARE(chart.shownText(), text);
    // The picture changes, so a box is painted rather than only the text being stored.
    QVERIFY(chart.grab().toImage() != before); // the box is drawn
    move(point + QPointF(40, 40));
    QVERIFY(chart.shownText().isEmpty());
    // The marked point is described while the pointer is elsewhere.
    chart.setMarked(0, 1);
    QCOMPARE(chart.shownText(), text);
    chart.setMarked(-1, -1);
    QVERIFY(chart.shownText().isEmpty());
}

// The two series lie on different scales, so picking must place each point by its own axis. Being
// 3 pixels off still chooses the point; 15 pixels off does not.
void TestChartWidget::clickChoosesAPoint_data() {
    QTest::addColumn<int>("series");
    QTest::addColumn<int>("index");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("on a left-scale point") << 0 << 2 << QPoint(0, 0) << true;
    QTest::newRow("beside a right-scale point") << 1 << 1 << QPoint(3, 3) << true;
    QTest::newRow("too far away") << 0 << 2 << QPoint(15, 15) << false;
}

void TestChartWidget::clickChoosesAPoint() {
    QFETCH(int, series);
    QFETCH(int, index);
    QFETCH(QPoint, offset);
    QFETCH(bool, chosen);
    ChartWidget chart;
    chart.resize(500, 300);
    chart.setAxisTitles(QStringLiteral("Speed"), QStringLiteral("MHz"));
    chart.setSeries({Series({{0, 10}, {10, 30}, {20, 20}, {30, 25}}),
                     Series({{0, 3000}, {15, 3500}, {30, 2000}}, ChartAxis::Right)});
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // Records the arguments of each pointChosen emission.
    QSignalSpy spy(&chart, &ChartWidget::pointChosen);
    QTest::mouseClick(&chart, Qt::LeftButton, {},
                      chart.pointPosition(series, index).toPoint() + offset);
    QCOMPARE(spy.count(), chosen ? 1 : 0);
    if (chosen)
        QCOMPARE(spy.front(), (QList<QVariant>{series, index}));
}

// Renders the same chart at ratios 1 and 2; positions stay in logical pixels, so the device-pixel
// layout must simply double.
void TestChartWidget::scaleOfTwoKeepsTheLayout() {
    ChartWidget chart;
    chart.setPalette(Palette(Qt::white, Qt::black, QColor(200, 200, 200)));
    chart.resize(400, 250);
    chart.setAxisTitles(QStringLiteral("Speed"));
    ChartSeries s = Series({{0, 10}, {10, 30}, {20, 20}});
    s.colour = QColor(0, 0, 220);
    chart.setSeries({s});
    auto render = [&](qreal ratio) {
        // chart.size() * ratio device pixels, read in logical pixels once the ratio is set.
        QImage image(chart.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        chart.render(&image);
        return image;
    };
    const QImage one = render(1), two = render(2);
    QCOMPARE(two.size(), one.size() * 2);
    // The left axis: the first black column left of the plot's middle, on a
    // row just under the highest point, where neither labels nor the line are.
    const QPointF top = chart.pointPosition(0, 1);
    const int row = int(top.y()) + 3;
    auto axisColumn = [&](const QImage& image, int ratio) {
        // Walks left in device pixels from 20 logical pixels left of the top point, so the first
        // black pixel met is the axis's right edge.
        for (int x = (int(top.x()) - 20) * ratio; x >= 0; --x)
            if (image.pixelColor(x, row * ratio) == Qt::black)
                return x;
        return -1;
    };
    const int x1 = axisColumn(one, 1);
    QVERIFY(x1 > 0);
    // At 2× the right edge of the axis is at 2 * x1 + 1; together with the three checks below, the
    // axis covers exactly device columns 2 * x1 and 2 * x1 + 1. For example, an axis at logical
    // column 50 covers device columns 100 and 101.
    QCOMPARE(axisColumn(two, 2), x1 * 2 + 1);
    // Sharp at 2×: the axis is two whole device pixels, with no blended edge.
    QCOMPARE(two.pixelColor(x1 * 2, row * 2), QColor(Qt::black));
    QCOMPARE(two.pixelColor(x1 * 2 + 2, row * 2), QColor(Qt::white));
    QCOMPARE(two.pixelColor(x1 * 2 - 1, row * 2), QColor(Qt::white));
    // The points where they were, twice as far from the corner.
    for (int i = 0; i < 3; ++i) {
        const QPointF at = chart.pointPosition(0, i);
        QVERIFY(Has(one, at, s.colour, 1));
        // Positions come back in logical pixels, so at ratio 2 a point sits at twice its
        // coordinates.
        QVERIFY(Has(two, at * 2, s.colour, 1));
    }
}

// 100000 points on 800 pixels leave many points per column. Single samples at 10 and -10, beside
// noise in [0, 1), must still show up where pointPosition puts them.
void TestChartWidget::longSeriesKeepsItsSpikes() {
    ChartWidget chart;
    chart.setPalette(Palette(Qt::white, Qt::black, QColor(200, 200, 200)));
    chart.resize(800, 300);
    std::vector<ChartPoint> points;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(0, 1);
    for (int i = 0; i < 100000; ++i)
        points.push_back({double(i), noise(random)});
    points[54321].y = 10;  // one sample far above the rest
    points[77777].y = -10; // and one far below
    ChartSeries s = Series(std::move(points));
    s.colour = QColor(0, 160, 0);
    chart.setSeries({s});
    const QImage image = chart.grab().toImage();
    for (const int spike : {54321, 77777}) {
        const QPointF tip = chart.pointPosition(0, spike);
        // The tip inside the widget means the y scale reached out to include the spike.
        QVERIFY(QRectF(chart.rect()).contains(tip));
        QVERIFY2(Has(image, tip, s.colour),
                 qPrintable(QStringLiteral("spike at %1 not drawn").arg(spike)));
    }
}

void TestChartWidget::appendedPointsWidenTheScale() {
    ChartWidget chart;
    chart.setXKind(ChartXKind::Elapsed);
    // At the smallest size hinted, the appended points must still fit inside.
    chart.resize(chart.minimumSizeHint());
    chart.setAxisTitles(QStringLiteral("Speed"), QStringLiteral("Temperature"));
    chart.setSeries({Series({{0, 100}, {1, 110}}), Series({{0, 50}}, ChartAxis::Right)});
    const QPointF firstBefore = chart.pointPosition(0, 1);
    // Point (600, 400) stretches both the x range and the left scale, so the older point (1, 110)
    // has to move left and down.
    chart.appendPoint(0, {600, 400});
    chart.appendPoint(1, {600, 90});
    // An index with no series behind it changes nothing: no series is added and no point lands
    // anywhere.
    chart.appendPoint(5, {1, 1}); // no such series: ignored
    QCOMPARE(chart.series()[0].points.size(), std::size_t(3));
    QCOMPARE(chart.series().size(), std::size_t(2));
    // The scales grew: the older point moved left and down, every point inside.
    const QPointF firstAfter = chart.pointPosition(0, 1);
    QVERIFY(firstAfter.x() < firstBefore.x());
    QVERIFY(firstAfter.y() > firstBefore.y());
    // A 1-pixel margin inside the widget, so no point sits on its border.
    const QRectF inside = QRectF(chart.rect()).adjusted(1, 1, -1, -1);
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < int(chart.series()[std::size_t(s)].points.size()); ++i)
            QVERIFY(inside.contains(chart.pointPosition(s, i)));
    // Screen y grows downward, so the higher value, 400 against 100, lies above.
    QVERIFY(chart.pointPosition(0, 2).y() < chart.pointPosition(0, 0).y());
}

// Unlike the sysinfo test, this one creates an application object, which the widgets need.
QTEST_MAIN(TestChartWidget)
#include "test_chartwidget.moc"
