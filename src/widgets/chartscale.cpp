/*
 * Works out axis ticks and labels for numeric y axes and for three kinds of x axis: plain numbers,
 * local dates and elapsed time. Each tick function first passes its range through Sane, widens a
 * flat range, and then walks a ladder of steps from small to large. It takes the first step whose
 * ticks cover the range in at most kMaxTicks, so the min and max it returns are the outer ticks.
 * Date ticks fall on calendar units in local time; outside the dates QDateTime handles they fall
 * back to number ticks. The label functions, the thinning of a series into pixel columns, the
 * median and the series colours all serve the chart widget's painting.
 */
#include "chartscale.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zentaro::widgets {

namespace {

// Beyond this a span overflows and a step has no digits left to show.
constexpr double kLargest = 1e300;
// Any span below this counts as flat, whatever the size of the values.
constexpr double kSmallest = 1e-280;

// Finite, ordered, within the range where a span can still be computed.
std::pair<double, double> Sane(double lo, double hi) {
    // If both ends are non-finite the range becomes 0 to 1. If only one is, it copies the other,
    // which gives a flat range for the caller to widen. The clamp keeps hi - lo at or below 2e300,
    // which still fits in a double.
    if (!std::isfinite(lo) && !std::isfinite(hi))
        return {0, 1};
    if (!std::isfinite(lo))
        lo = hi;
    if (!std::isfinite(hi))
        hi = lo;
    if (lo > hi)
        std::swap(lo, hi);
    return {std::clamp(lo, -kLargest, kLargest), std::clamp(hi, -kLargest, kLargest)};
}

// Flat means a span no more than 1e-12 of the larger magnitude. For lo = 1e6 and hi = 1e6 + 1e-7,
// the span 1e-7 is at most 1e-6, so the range is flat.
bool Flat(double lo, double hi) {
    const double span = hi - lo;
    return span <= std::max(std::abs(lo), std::abs(hi)) * 1e-12 || span < kSmallest;
}

// The first tick at or below lo and the last at or above hi, in steps; the
// slack keeps a bound that is a tick but not exactly representable on it.
std::pair<double, double> TickIndices(double lo, double hi, double step) {
    // For example, lo = 0.3 and step 0.1: 0.3 / 0.1 is 2.9999999999999996 in doubles, which floors
    // to 2 on its own but to 3 with the slack.
    return {std::floor(lo / step + 1e-9), std::ceil(hi / step - 1e-9)};
}

// Whole seconds in a step of the horizontal axis of elapsed time, smallest first.
constexpr std::array<double, 18> kElapsedSteps = {
    1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400,
};

// Unit and count of a date step; Year steps only come from the fallback loop in DateTicks.
enum class DateUnit { Second, Day, Month, Year };
struct DateStep {
    DateUnit unit;
    int count;
};

// In rising order. Steps up to half a day are whole seconds; after that come days, weeks,
// fortnights and months, and years are handled in DateTicks.
constexpr std::array<DateStep, 25> kDateSteps = {{
    {DateUnit::Second, 1},     {DateUnit::Second, 2},     {DateUnit::Second, 5},
    {DateUnit::Second, 10},    {DateUnit::Second, 15},    {DateUnit::Second, 30},
    {DateUnit::Second, 60},    {DateUnit::Second, 120},   {DateUnit::Second, 300},
    {DateUnit::Second, 600},   {DateUnit::Second, 900},   {DateUnit::Second, 1800},
    {DateUnit::Second, 3600},  {DateUnit::Second, 7200},  {DateUnit::Second, 10800},
    {DateUnit::Second, 21600}, {DateUnit::Second, 43200}, {DateUnit::Day, 1},
    {DateUnit::Day, 2},        {DateUnit::Day, 7},        {DateUnit::Day, 14},
    {DateUnit::Month, 1},      {DateUnit::Month, 2},      {DateUnit::Month, 3},
    {DateUnit::Month, 6},
}};

// Dates that QDateTime handles everywhere: the years 1 to 9999, less a margin
// for the ticks outside the data.
constexpr double kFirstDate = -62135596800.0 + 400.0 * 366 * 86400;
constexpr double kLastDate = 253402300799.0 - 400.0 * 366 * 86400;

// Floors to a whole second and reads it in the local time zone, so tick alignment and labels
// follow local clock time.
QDateTime Local(double seconds) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(seconds)));
}

// The start of the date's local day, in seconds since the epoch.
double Seconds(const QDate& date) {
    return static_cast<double>(date.startOfDay().toSecsSinceEpoch());
}

// Rounds toward minus infinity: FloorDiv(-7, 2) is -4, where -7 / 2 gives -3.
qint64 FloorDiv(qint64 value, qint64 divisor) {
    qint64 q = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --q;
    return q;
}

// The tick at or before `seconds` and every next one up to the first at or
// after `hi`; stops early (returning more than kMaxTicks) when there are too many.
std::vector<double> DateTickValues(double lo, double hi, DateStep step) {
    // push reports whether to go on. It stops once a value at or past hi is stored, or once the
    // count passes kMaxTicks. A result longer than kMaxTicks therefore means "too many" and is not
    // complete.
    std::vector<double> values;
    const QDateTime start = Local(lo);
    auto push = [&](double t) {
        values.push_back(t);
        return t < hi && static_cast<int>(values.size()) <= kMaxTicks;
    };
    switch (step.unit) {
    case DateUnit::Second: {
        // Aligns to a multiple of the step within the local day. At 14:07:23 with a 300 s step,
        // ofDay is 50843, which is 143 past a multiple, so the first tick is 50700 s, 14:05:00.
        const int ofDay = start.time().msecsSinceStartOfDay() / 1000;
        const QTime aligned = QTime(0, 0).addSecs(ofDay - ofDay % step.count);
        double t = static_cast<double>(QDateTime(start.date(), aligned).toSecsSinceEpoch());
        while (push(t))
            t += step.count;
        break;
    }
    case DateUnit::Day: {
        // Julian day numbers count from a Monday, so weeks start on Mondays.
        qint64 day = start.date().toJulianDay();
        // Rounding the Julian day down to a multiple of the count puts multi-day steps on the same
        // days whatever lo is.
        day = FloorDiv(day, step.count) * step.count;
        while (push(Seconds(QDate::fromJulianDay(day))))
            day += step.count;
        break;
    }
    case DateUnit::Month:
    case DateUnit::Year: {
        const int months = step.unit == DateUnit::Year ? step.count * 12 : step.count;
        // Months are counted from year 0. March 2026 is 2026 × 12 + 2 = 24314; with 3-month steps
        // it rounds down to 24312, January 2026, so the ticks start quarters.
        qint64 month = static_cast<qint64>(start.date().year()) * 12 + start.date().month() - 1;
        month = FloorDiv(month, months) * months;
        while (push(Seconds(QDate(static_cast<int>(FloorDiv(month, 12)),
                                  static_cast<int>(month - FloorDiv(month, 12) * 12) + 1, 1))))
            month += months;
        break;
    }
    }
    return values;
}

// The step in seconds, as ChartTicks.step carries it. Months and years use their average Gregorian
// lengths, because real ones vary.
double NominalSeconds(DateStep step) {
    switch (step.unit) {
    case DateUnit::Second:
        return step.count;
    case DateUnit::Day:
        return step.count * 86400.0;
    case DateUnit::Month:
        return step.count * 2629746.0; // a twelfth of the Gregorian year
    case DateUnit::Year:
        return step.count * 31556952.0;
    }
    // Reached only for a value outside the enumeration.
    return 1;
}

QString DateTickFormat(DateStep step) {
    switch (step.unit) {
    case DateUnit::Second:
        // Steps under a minute show seconds; longer ones stop at minutes.
        return step.count < 60 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    case DateUnit::Day:
        return QStringLiteral("d MMM");
    case DateUnit::Month:
        return QStringLiteral("MMM yyyy");
    case DateUnit::Year:
        return QStringLiteral("yyyy");
    }
    return {};
}

} // namespace

// The exponent starts one below log10(span / kMaxTicks), and the loop tries 1, 2 and 5 ×
// 10^exponent upward. For 0 to 37: 0.1, 0.2, 0.5, 1 and 2 give too many ticks, and 5 gives 0 to
// 40, which is 9 ticks. Step 10 gives 0, 10, 20, 30, 40.
ChartTicks NumberTicks(double lo, double hi, const QLocale& locale) {
    std::tie(lo, hi) = Sane(lo, hi);
    if (Flat(lo, hi)) {
        // Halving each end first keeps the sum from overflowing near ±1e300.
        double middle = lo / 2 + hi / 2;
        if (std::abs(middle) < kSmallest)
            middle = 0;
        // Pads by a tenth of the value, or by 1 at zero: a flat 5 becomes 4.5 to 5.5.
        const double pad = middle == 0 ? 1 : std::abs(middle) * 0.1;
        lo = middle - pad;
        hi = middle + pad;
    }
    ChartTicks ticks;
    int exponent = static_cast<int>(std::floor(std::log10((hi - lo) / kMaxTicks))) - 1;
    for (;; ++exponent) {
        for (const int mantissa : {1, 2, 5}) {
            const double power = std::pow(10.0, std::abs(exponent));
            const double step = exponent >= 0 ? mantissa * power : mantissa / power;
            const auto [first, last] = TickIndices(lo, hi, step);
            if (last - first + 1 > kMaxTicks)
                continue;
            ticks.step = step;
            for (int n = 0; n <= static_cast<int>(last - first); ++n) {
                const double k = first + n;
                // k × mantissa is a whole number: dividing by the power keeps
                // 0.3 from coming out as 0.30000000000000004.
                const double units = k * mantissa + 0.0;
                ticks.values.push_back(exponent >= 0 ? units * power : units / power);
                ticks.labels.push_back(NumberLabel(ticks.values.back(), step, locale));
            }
            ticks.min = ticks.values.front();
            ticks.max = ticks.values.back();
            return ticks;
        }
    }
}

// Outside the safe dates the axis shows plain numbers of seconds. A range under a second is
// widened by half an hour on each side. A single point at 14:07:23 gives 13:37:23 to 14:37:23,
// where 300 s steps need more than eight ticks and 600 s steps fit, from 13:30 to 14:40.
ChartTicks DateTicks(double lo, double hi, const QLocale& locale) {
    std::tie(lo, hi) = Sane(lo, hi);
    if (lo < kFirstDate || hi > kLastDate)
        return NumberTicks(lo, hi, locale);
    if (hi - lo < 1) {
        lo -= 1800;
        hi += 1800;
    }
    ChartTicks ticks;
    std::vector<double> values;
    DateStep step{DateUnit::Year, 1};
    bool found = false;
    for (const DateStep candidate : kDateSteps) {
        values = DateTickValues(lo, hi, candidate);
        if (static_cast<int>(values.size()) <= kMaxTicks) {
            step = candidate;
            found = true;
            break;
        }
    }
    // Beyond the table, year steps go 1, 2, 5, 10, 20, 50 and so on, until one fits.
    for (int years = 1; !found; years *= 10) {
        for (const int mantissa : {1, 2, 5}) {
            step = {DateUnit::Year, years * mantissa};
            values = DateTickValues(lo, hi, step);
            if (static_cast<int>(values.size()) <= kMaxTicks) {
                found = true;
                break;
            }
        }
    }
    ticks.step = NominalSeconds(step);
    ticks.values = std::move(values);
    const QString format = DateTickFormat(step);
    for (const double value : ticks.values)
        ticks.labels.push_back(locale.toString(Local(value), format));
    ticks.min = ticks.values.front();
    ticks.max = ticks.values.back();
    return ticks;
}

// Two non-finite ends become a one-minute axis here, before Sane could turn them into 0 to 1.
ChartTicks ElapsedTicks(double lo, double hi) {
    if (!std::isfinite(lo) && !std::isfinite(hi))
        std::tie(lo, hi) = std::pair{0.0, 60.0};
    std::tie(lo, hi) = Sane(lo, hi);
    if (Flat(lo, hi)) {
        const bool fromStart = lo >= 0;
        // Far from the start a second is lost in the rounding: widen by a part of the value.
        const double pad = std::max(30.0, std::abs(lo) * 0.1);
        lo -= pad;
        hi += pad;
        // A flat value at or after the start is padded and then shifted so that it does not begin
        // before zero. A flat 10 gives -20 to 40, which is moved to 0 to 60; steps of 1, 2 and 5
        // are too fine there, and 10 gives seven ticks.
        if (fromStart && lo < 0) {
            hi -= lo;
            lo = 0;
        }
    }
    double step = 0;
    for (const double candidate : kElapsedSteps) {
        const auto [first, last] = TickIndices(lo, hi, candidate);
        if (last - first + 1 <= kMaxTicks) {
            step = candidate;
            break;
        }
    }
    // Longer than the table: whole days in steps of 1, 2 or 5 × 10^n.
    for (double days = 1; step == 0; days *= 10) {
        for (const double mantissa : {1.0, 2.0, 5.0}) {
            const double candidate = 86400 * days * mantissa;
            const auto [first, last] = TickIndices(lo, hi, candidate);
            if (last - first + 1 <= kMaxTicks) {
                step = candidate;
                break;
            }
        }
    }
    ChartTicks ticks;
    ticks.step = step;
    const auto [first, last] = TickIndices(lo, hi, step);
    for (int n = 0; n <= static_cast<int>(last - first); ++n) {
        ticks.values.push_back((first + n) * step + 0.0);
        ticks.labels.push_back(ElapsedLabel(ticks.values.back()));
    }
    ticks.min = ticks.values.front();
    ticks.max = ticks.values.back();
    return ticks;
}

// Chooses decimals from the step: 0.1 gives 1 and 0.05 gives 2; the -1e-9 stops a log10 that lands
// just above a whole number from adding a decimal. Steps that are not positive, or lie outside
// 1e-6 to 1e6, fall back to six significant digits.
QString NumberLabel(double value, double step, const QLocale& locale) {
    if (!std::isfinite(value))
        return {};
    if (!(step > 0) || step >= 1e6 || step < 1e-6)
        return locale.toString(value, 'g', 6);
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    // A rounding residue such as -5.5e-17, set against a step of 0.1, would otherwise print as
    // "-0.0".
    if (std::abs(value) < step * 1e-9)
        value = 0;
    return locale.toString(value, 'f', decimals);
}

// Rounds to the nearest whole second and puts the sign in front: 3900 gives "1:05:00", -90 gives
// "-1:30", and 59.6 gives "1:00". Magnitudes above 1e15 give an empty label.
QString ElapsedLabel(double seconds) {
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e15)
        return {};
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    const auto whole = static_cast<qint64>(std::llround(std::abs(seconds)));
    const qint64 hours = whole / 3600;
    const qint64 minutes = whole / 60 % 60;
    const qint64 rest = whole % 60;
    if (hours > 0)
        return QStringLiteral("%1%2:%3:%4")
            .arg(sign)
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1%2:%3").arg(sign).arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

// Outside the safe dates, the raw seconds are shown with 12 significant digits.
QString DateTimeLabel(double secondsSinceEpoch, const QLocale& locale) {
    if (!std::isfinite(secondsSinceEpoch) || secondsSinceEpoch < kFirstDate ||
        secondsSinceEpoch > kLastDate)
        return locale.toString(secondsSinceEpoch, 'g', 12);
    return locale.toString(Local(secondsSinceEpoch), QStringLiteral("d MMM yyyy HH:mm:ss"));
}

// Each point's x is scaled to a column; points outside x0 to x1 are clamped to the edge columns,
// and a range with no width puts everything in column 0. Indices are stored, not copies. Sorting
// and removing duplicates keeps the indices in series order. Points 3 to 7 with y values 5, 1, 9,
// 4, 6 in one column keep 3, 4, 5 and 7.
std::vector<int> ThinToColumns(const std::vector<ChartPoint>& points, double x0, double x1,
                               int columns) {
    std::vector<int> kept;
    columns = std::max(columns, 1);
    const double scale = x1 > x0 ? columns / (x1 - x0) : 0;
    int column = -1;
    std::array<int, 4> run{}; // first, lowest, highest, last
    auto flush = [&] {
        if (column < 0)
            return;
        std::array<int, 4> sorted = run;
        std::sort(sorted.begin(), sorted.end());
        const auto end = std::unique(sorted.begin(), sorted.end());
        kept.insert(kept.end(), sorted.begin(), end);
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ChartPoint& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        const double where = std::clamp((p.x - x0) * scale, 0.0, columns - 1.0);
        const int here = static_cast<int>(where);
        const int index = static_cast<int>(i);
        if (here != column) {
            flush();
            column = here;
            run = {index, index, index, index};
            continue;
        }
        run[3] = index;
        // The strict comparisons keep the earliest point when lows or highs tie.
        if (p.y < points[static_cast<std::size_t>(run[1])].y)
            run[1] = index;
        if (p.y > points[static_cast<std::size_t>(run[2])].y)
            run[2] = index;
    }
    flush();
    return kept;
}

// nth_element puts the upper middle value in place, with smaller ones before it. For an even
// count, the lower middle is the largest of those: 1, 3, 4, 8 gives (3 + 4) / 2 = 3.5.
std::optional<double> MedianY(const std::vector<ChartPoint>& points) {
    std::vector<double> ys;
    ys.reserve(points.size());
    for (const ChartPoint& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y))
            ys.push_back(p.y);
    if (ys.empty())
        return std::nullopt;
    const auto middle = ys.begin() + static_cast<std::ptrdiff_t>(ys.size() / 2);
    std::nth_element(ys.begin(), middle, ys.end());
    if (ys.size() % 2 == 1)
        return *middle;
    const double below = *std::max_element(ys.begin(), middle);
    return below / 2 + *middle / 2;
}

// Cycles through eight hues by |index| mod 8, so series 8 repeats the colour of series 0.
// Lightness is 170 on a base darker than 128 and 90 otherwise.
QColor SeriesColour(int index, const QColor& base) {
    static constexpr std::array<int, 8> kHues = {210, 25, 125, 350, 275, 180, 45, 320};
    const int hue =
        kHues[static_cast<std::size_t>(std::abs(index) % static_cast<int>(kHues.size()))];
    // Lightness far from the base's, so a thin line reads on either.
    return base.lightness() < 128 ? QColor::fromHsl(hue, 200, 170) : QColor::fromHsl(hue, 210, 90);
}

} // namespace zentaro::widgets
