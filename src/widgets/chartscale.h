#pragma once

// The chart's arithmetic, apart from any painting so that it can be checked on
// its own: round-number ticks for numbers, dates and elapsed time, the thinning
// of a long series to what a plot's columns can show, and the median.
#include <QColor>
#include <QLocale>
#include <QString>
#include <optional>
#include <vector>

namespace zentaro::widgets {

struct ChartPoint {
    double x = 0;
    double y = 0;
};

// An axis's range and its ticks; the range starts and ends on a tick.
struct ChartTicks {
    double min = 0;
    double max = 1;
    double step = 1; // seconds for dates, however long a month or a year is
    std::vector<double> values;
    std::vector<QString> labels;
};

// At most this many ticks, and never fewer than 4 unless the range is degenerate.
inline constexpr int kMaxTicks = 8;

// Steps of 1, 2 or 5 × 10^n. A flat range (lo == hi) is widened around its
// value; an inverted one is turned round; a non-finite one becomes 0 to 1.
ChartTicks NumberTicks(double lo, double hi, const QLocale& locale);
// x in seconds since 1970-01-01 00:00 UTC, ticks at round local times: seconds,
// minutes and hours ("14:00"), days ("12 Dec"), months ("Dec 2026"), years.
ChartTicks DateTicks(double lo, double hi, const QLocale& locale);
// x in seconds from a start; ticks at round seconds, minutes or hours.
ChartTicks ElapsedTicks(double lo, double hi);

// A value as an axis with ticks of this step writes it.
QString NumberLabel(double value, double step, const QLocale& locale);
// "0:30", "5:00", "1:05:00"; a minus sign before times before the start.
QString ElapsedLabel(double seconds);
// A date and time in full, for the description of one point.
QString DateTimeLabel(double secondsSinceEpoch, const QLocale& locale);

// The points to draw when a series is spread over `columns` pixel columns from
// x0 to x1: for each column the first, the lowest, the highest and the last
// point in it, in their order in the series, each once. Non-finite points are
// left out. Points are taken in the order given; a column's run of points ends
// where the next point falls in another column.
std::vector<int> ThinToColumns(const std::vector<ChartPoint>& points, double x0, double x1,
                               int columns);

// The median of the finite y values; none when there are none.
std::optional<double> MedianY(const std::vector<ChartPoint>& points);

// The colour of a series without one of its own: a fixed set of hues, dark on
// a light base and light on a dark one.
QColor SeriesColour(int index, const QColor& base);

} // namespace zentaro::widgets
