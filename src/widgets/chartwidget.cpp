/*
 * A Qt widget that plots several series of points against one x axis and a left and/or right y
 * axis. It draws ticks from the chart-scale functions, lines thinned to pixel columns, optional
 * markers and median lines, a legend, a marked point and a description of the point under the
 * pointer. setSeries and appendPoint keep a cache for each series of its finite extents and count,
 * so working out the layout never scans the points. layoutOf works out the layout lazily and keeps
 * it until data, size, font, locale, x kind or titles change; each of these clears layoutKnown.
 * Painting, pointPosition and hit testing all use that same layout. Mouse moves set the hovered
 * point within kHitRadius, and a left click on a point emits pointChosen.
 */
#include "chartwidget.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zentaro::widgets {

namespace {

// Sizes in device-independent pixels.
constexpr double kPad = 6;
constexpr double kTickLength = 4;
// Radius of the dots drawn on sparse series.
constexpr double kMarkerRadius = 2.5;
// Radius of the marked point's ring; it is also the margin by which the series clip extends past
// the plot.
constexpr double kMarkedRadius = 5;
constexpr double kMarkerSpacing = 6; // closer than this, points get no marker
constexpr double kHitRadius = 8;     // how near the pointer must be to a point

// Starts empty, with lo at +∞ and hi at -∞, so valid() is false until a value is added.
struct Extent {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();

    void add(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    void add(const Extent& other) {
        lo = std::min(lo, other.lo);
        hi = std::max(hi, other.hi);
    }
    bool valid() const { return lo <= hi; }
};

// What a series' drawing needs that would cost a pass over its points: kept
// up to date point by point, so a live chart's new point costs no full pass.
struct SeriesCache {
    // The extents and count cover finite points only. The median is recomputed lazily whenever
    // medianKnown is false.
    Extent x, y;
    std::size_t finite = 0;
    std::optional<double> median;
    bool medianKnown = false;

    void add(const ChartPoint& p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        x.add(p.x);
        y.add(p.y);
        ++finite;
        // A new point makes the stored median stale; it is recomputed the next time a paint needs
        // it.
        medianKnown = false;
    }
};

// Where everything goes, for the present size, font and data.
struct Layout {
    // The plot rectangle, in widget coordinates. empty means no series has a finite point; left
    // and right say whether any series with points uses that axis.
    QRectF plot;
    bool empty = true;
    bool left = false, right = false;
    ChartTicks xTicks, leftTicks, rightTicks;
    double legendTop = 0;
    bool legend = false;

    // Maps x linearly from the tick range onto the plot. With ticks 0 to 60 and a plot 600 px wide
    // starting at 40, x = 15 lands at 190. A span that is zero or non-finite maps to the centre.
    double mapX(double x) const {
        const double span = xTicks.max - xTicks.min;
        if (!(span > 0) || !std::isfinite(span))
            return plot.center().x();
        return plot.left() + (x - xTicks.min) / span * plot.width();
    }
    // Upward values go toward the top: the lowest tick lands on the plot's bottom edge.
    double mapY(double y, ChartAxis axis) const {
        const ChartTicks& t = axis == ChartAxis::Right ? rightTicks : leftTicks;
        const double span = t.max - t.min;
        if (!(span > 0) || !std::isfinite(span))
            return plot.center().y();
        return plot.bottom() - (y - t.min) / span * plot.height();
    }
};

// A line drawn on whole pixels at any scale: a 1-pixel pen centred half a
// pixel in from a whole coordinate covers exactly one pixel, or two at 2×.
double Crisp(double v) {
    // 12.7 becomes 12.5, the middle of pixel 12.
    return std::floor(v) + 0.5;
}

} // namespace

// The marked point is set from outside and the hovered one by the mouse; -1 means none. The layout
// is mutable so that const queries can fill it.
struct ChartWidget::Impl {
    ChartXKind xKind = ChartXKind::Number;
    QString leftTitle, rightTitle;
    std::vector<ChartSeries> series;
    std::vector<SeriesCache> caches;
    std::function<QString(int, int)> describe;
    int markedSeries = -1, markedIndex = -1;
    int hoverSeries = -1, hoverIndex = -1;

    mutable Layout layout;
    mutable bool layoutKnown = false;

    // Also rejects non-finite points, so they are never hovered, marked or ringed.
    bool validPoint(int s, int i) const {
        if (s < 0 || static_cast<std::size_t>(s) >= series.size())
            return false;
        const auto& points = series[static_cast<std::size_t>(s)].points;
        if (i < 0 || static_cast<std::size_t>(i) >= points.size())
            return false;
        const ChartPoint& p = points[static_cast<std::size_t>(i)];
        return std::isfinite(p.x) && std::isfinite(p.y);
    }

    const ChartPoint& point(int s, int i) const {
        return series[static_cast<std::size_t>(s)].points[static_cast<std::size_t>(i)];
    }

    // Computes the median at most once between changes to the series.
    const std::optional<double>& median(std::size_t s) {
        SeriesCache& cache = caches[s];
        if (!cache.medianKnown) {
            cache.median = MedianY(series[s].points);
            cache.medianKnown = true;
        }
        return cache.median;
    }

    ChartTicks xTicksFor(const Extent& x, const QLocale& locale) const {
        switch (xKind) {
        case ChartXKind::DateTime:
            return DateTicks(x.lo, x.hi, locale);
        case ChartXKind::Elapsed:
            return ElapsedTicks(x.lo, x.hi);
        case ChartXKind::Number:
            break;
        }
        return NumberTicks(x.lo, x.hi, locale);
    }

    QString xText(double x, const QLocale& locale) const {
        switch (xKind) {
        case ChartXKind::DateTime:
            return DateTimeLabel(x, locale);
        case ChartXKind::Elapsed:
            return ElapsedLabel(x);
        case ChartXKind::Number:
            break;
        }
        // A step a hundredth of the tick step gives two more decimals than the axis shows: ticks
        // every 10 give one decimal.
        return NumberLabel(x, layout.xTicks.step / 100, locale);
    }

    // The layout for the present size; computed once per change of data, size or
    // font, and shared by painting and the pointer.
    const Layout& layoutOf(const QWidget& widget) const;
    // The point nearest to `at` within the hit radius, as (series, index), or (-1, -1).
    std::pair<int, int> nearest(const ChartWidget& widget, QPointF at) const;

    // A describer, when set, replaces the built-in text: the series name, if any, then x, then y.
    // The built-in text reads tick steps from the layout, so the layout must be up to date first.
    QString text(int s, int i, const QLocale& locale) const {
        if (!validPoint(s, i))
            return {};
        if (describe)
            return describe(s, i);
        const ChartSeries& one = series[static_cast<std::size_t>(s)];
        const ChartPoint& p = point(s, i);
        const ChartTicks& y = one.axis == ChartAxis::Right ? layout.rightTicks : layout.leftTicks;
        QStringList lines;
        if (!one.name.isEmpty())
            lines << one.name;
        lines << xText(p.x, locale) << NumberLabel(p.y, y.step / 100, locale);
        return lines.join(QLatin1Char('\n'));
    }
};

const Layout& ChartWidget::Impl::layoutOf(const QWidget& widget) const {
    const Impl& d = *this;
    if (d.layoutKnown)
        return d.layout;
    Layout& l = d.layout;
    // Cleared and marked known before it is filled; every return path below leaves a complete
    // layout.
    l = Layout{};
    d.layoutKnown = true;
    const QFontMetricsF fm(widget.font());
    const QLocale locale = widget.locale();
    const QRectF all(QPointF(0, 0), QSizeF(widget.size()));

    Extent x, left, right;
    for (std::size_t s = 0; s < d.series.size(); ++s) {
        const SeriesCache& c = d.caches[s];
        // Series without a finite point neither widen an axis nor bring up the legend.
        if (c.finite == 0)
            continue;
        x.add(c.x);
        (d.series[s].axis == ChartAxis::Right ? right : left).add(c.y);
        l.legend = l.legend || !d.series[s].name.isEmpty();
    }
    l.empty = !x.valid();
    // With nothing to plot, only a padded frame is drawn, with no ticks.
    if (l.empty) {
        l.legend = false;
        l.plot = all.adjusted(kPad, kPad, -kPad, -kPad);
        return l;
    }
    l.left = left.valid();
    l.right = right.valid();
    l.xTicks = d.xTicksFor(x, locale);
    if (l.left)
        l.leftTicks = NumberTicks(left.lo, left.hi, locale);
    if (l.right)
        l.rightTicks = NumberTicks(right.lo, right.hi, locale);

    auto widest = [&](const ChartTicks& t) {
        double w = 0;
        for (const QString& label : t.labels)
            w = std::max(w, fm.horizontalAdvance(label));
        return w;
    };
    // Without a y scale on a side, half the outer x label's width is kept free there, so a label
    // centred on the edge tick stays inside the widget.
    const double firstX = fm.horizontalAdvance(l.xTicks.labels.front()) / 2;
    const double lastX = fm.horizontalAdvance(l.xTicks.labels.back()) / 2;
    double leftMargin = kPad + firstX;
    if (l.left)
        leftMargin = kPad + widest(l.leftTicks) + kTickLength + 2 +
                     (d.leftTitle.isEmpty() ? 0 : fm.height() + kPad);
    double rightMargin = kPad + lastX;
    if (l.right)
        rightMargin = kPad + widest(l.rightTicks) + kTickLength + 2 +
                      (d.rightTitle.isEmpty() ? 0 : fm.height() + kPad);
    // Half a line at the top, so the top y label, centred on its tick, is not cut off; the legend
    // adds a row.
    double top = kPad + fm.height() / 2;
    if (l.legend) {
        l.legendTop = kPad;
        top += fm.height() + kPad / 2;
    }
    // The x labels sit below their ticks with a 2 px gap.
    const double bottom = kPad + fm.height() + kTickLength + 2;
    // Whole pixels, so that the frame and the grid fall on pixel edges.
    const double x0 = std::round(leftMargin);
    const double y0 = std::round(top);
    // The plot is at least 1 px in each direction, however small the widget.
    const double x1 = std::max(x0 + 1, std::round(all.width() - rightMargin));
    const double y1 = std::max(y0 + 1, std::round(all.height() - bottom));
    l.plot = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    return l;
}

// Checks every point's mapped position, so the cost grows with the number of points on each mouse
// move. With <=, a later point wins a tie. Invalid points come back at (-1, -1) and are skipped.
std::pair<int, int> ChartWidget::Impl::nearest(const ChartWidget& widget, QPointF at) const {
    const Impl& d = *this;
    std::pair<int, int> best{-1, -1};
    double bestDistance = kHitRadius * kHitRadius;
    for (std::size_t s = 0; s < d.series.size(); ++s) {
        const auto& points = d.series[s].points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const QPointF p = widget.pointPosition(static_cast<int>(s), static_cast<int>(i));
            if (p.x() < 0)
                continue;
            const double dx = p.x() - at.x(), dy = p.y() - at.y();
            const double distance = dx * dx + dy * dy;
            if (distance <= bestDistance) {
                bestDistance = distance;
                best = {static_cast<int>(s), static_cast<int>(i)};
            }
        }
    }
    return best;
}

// Mouse tracking delivers moves without a button held, which hovering needs. The opaque attribute
// matches paintEvent filling the whole rectangle.
ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

ChartWidget::~ChartWidget() = default;

void ChartWidget::setXKind(ChartXKind kind) {
    d->xKind = kind;
    d->layoutKnown = false;
    update();
}

void ChartWidget::setAxisTitles(const QString& left, const QString& right) {
    d->leftTitle = left;
    d->rightTitle = right;
    d->layoutKnown = false;
    update();
}

void ChartWidget::setSeries(std::vector<ChartSeries> series) {
    d->series = std::move(series);
    // Rebuilds the caches one to one with the new series, so index s means the same series in
    // both.
    d->caches.assign(d->series.size(), {});
    for (std::size_t s = 0; s < d->series.size(); ++s)
        for (const ChartPoint& p : d->series[s].points)
            d->caches[s].add(p);
    // Hover indices may not exist in the new data, so they are cleared; the marked point is the
    // caller's to keep or change.
    d->hoverSeries = d->hoverIndex = -1;
    d->layoutKnown = false;
    update();
}

// An out-of-range series index is ignored. Otherwise the cache takes the point incrementally, and
// the layout is dropped because the extents may have grown.
void ChartWidget::appendPoint(int series, ChartPoint point) {
    if (series < 0 || static_cast<std::size_t>(series) >= d->series.size())
        return;
    d->series[static_cast<std::size_t>(series)].points.push_back(point);
    d->caches[static_cast<std::size_t>(series)].add(point);
    d->layoutKnown = false;
    update();
}

const std::vector<ChartSeries>& ChartWidget::series() const {
    return d->series;
}

// A describer changes only the text, not the layout.
void ChartWidget::setDescriber(std::function<QString(int, int)> describe) {
    d->describe = std::move(describe);
    update();
}

// Not checked here: a pair that does not name a finite point simply draws no ring and no text.
void ChartWidget::setMarked(int series, int index) {
    d->markedSeries = series;
    d->markedIndex = index;
    update();
}

// Room for about 60 average characters by 16 lines.
QSize ChartWidget::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.averageCharWidth() * 60, fm.height() * 16};
}

QSize ChartWidget::minimumSizeHint() const {
    // Room for the labels of both scales and a plot that still shows a shape.
    const QFontMetrics fm(font());
    return {fm.averageCharWidth() * 30, fm.height() * 8};
}

// The point's position in widget coordinates, working out the layout if needed, so it works
// outside painting too; an invalid point or an empty chart gives (-1, -1).
QPointF ChartWidget::pointPosition(int series, int index) const {
    if (!d->validPoint(series, index))
        return {-1, -1};
    const Layout& layout = d->layoutOf(*this);
    if (layout.empty)
        return {-1, -1};
    const ChartPoint& p = d->point(series, index);
    return {layout.mapX(p.x), layout.mapY(p.y, d->series[static_cast<std::size_t>(series)].axis)};
}

// layoutOf comes first because the built-in text reads tick steps from the layout.
QString ChartWidget::shownText() const {
    d->layoutOf(*this);
    if (d->validPoint(d->hoverSeries, d->hoverIndex))
        return d->text(d->hoverSeries, d->hoverIndex, locale());
    return d->text(d->markedSeries, d->markedIndex, locale());
}

// Paints in this order: background, grid and tick labels, frame, titles, clipped series, rings,
// legend, and last the description box, so the box covers everything else.
void ChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    const QColor base = pal.color(QPalette::Base);
    const QColor ink = pal.color(QPalette::Text);
    const QColor grid = pal.color(QPalette::Mid);
    painter.fillRect(rect(), base);
    const Layout& l = d->layoutOf(*this);
    const QRectF& plot = l.plot;
    const QFontMetricsF fm(font());
    const QRectF all(rect());

    // The frame: axes in the text colour, the other sides in the grid's.
    auto line = [&](QPointF a, QPointF b, const QColor& colour) {
        painter.setPen(QPen(colour, 1, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(a, b);
    };
    // One pixel in from the right and bottom edges, so those lines stay inside the plot rectangle.
    const double left = Crisp(plot.left()), right = Crisp(plot.right() - 1);
    const double top = Crisp(plot.top()), bottom = Crisp(plot.bottom() - 1);
    if (l.empty) {
        line({left, top}, {right, top}, grid);
        line({right, top}, {right, bottom}, grid);
        line({left, top}, {left, bottom}, ink);
        line({left, bottom}, {right, bottom}, ink);
        return;
    }

    // Grid and tick labels.
    const double xSpan = l.xTicks.max - l.xTicks.min;
    double labelsEnd = -std::numeric_limits<double>::infinity();
    painter.setFont(font());
    for (std::size_t i = 0; i < l.xTicks.values.size(); ++i) {
        const double x = Crisp(l.mapX(l.xTicks.values[i]));
        // Only inner ticks get grid lines; the outer ones lie on the frame. The tick mark is drawn
        // even when its label is skipped.
        if (xSpan > 0 && i > 0 && i + 1 < l.xTicks.values.size())
            line({x, top}, {x, bottom}, grid);
        line({x, bottom}, {x, bottom + kTickLength}, ink);
        const QString& label = l.xTicks.labels[i];
        const double w = fm.horizontalAdvance(label);
        QRectF box(x - w / 2, bottom + kTickLength + 2, w, fm.height());
        // A label is kept inside the widget. It is skipped if it would start less than one average
        // character after the previous label's end, which thins crowded labels.
        box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, all.width() - w)));
        if (box.left() < labelsEnd + fm.averageCharWidth())
            continue; // would run into the previous label
        labelsEnd = box.right();
        painter.setPen(ink);
        painter.drawText(box, Qt::AlignCenter, label);
    }
    auto scale = [&](const ChartTicks& t, ChartAxis axis, bool gridLines) {
        const bool onLeft = axis == ChartAxis::Left;
        const double edge = onLeft ? left : right;
        const double out = onLeft ? -kTickLength : kTickLength;
        for (std::size_t i = 0; i < t.values.size(); ++i) {
            const double y = Crisp(l.mapY(t.values[i], axis));
            // As with the x axis, the outer ticks get no grid line, since the frame is there.
            if (gridLines && i > 0 && i + 1 < t.values.size())
                line({left, y}, {right, y}, grid);
            line({edge, y}, {edge + out, y}, ink);
            const double w = fm.horizontalAdvance(t.labels[i]);
            const double x = onLeft ? edge + out - 2 - w : edge + out + 2;
            QRectF box(x, y - fm.height() / 2, w, fm.height());
            box.moveTop(std::clamp(box.top(), 0.0, std::max(0.0, all.height() - fm.height())));
            painter.setPen(ink);
            painter.drawText(
                box, onLeft ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter,
                t.labels[i]);
        }
    };
    if (l.left)
        scale(l.leftTicks, ChartAxis::Left, true);
    // The right scale draws grid lines only when there is no left one, so two unrelated sets of
    // lines never cross the plot.
    if (l.right)
        scale(l.rightTicks, ChartAxis::Right, !l.left);
    line({left, top}, {right, top}, grid);
    // A side with a scale is drawn in ink; one without, in the grid colour.
    line({left, top}, {left, bottom}, l.left ? ink : grid);
    line({right, top}, {right, bottom}, l.right ? ink : grid);
    line({left, bottom}, {right, bottom}, ink);

    // Axis titles, along their scales.
    painter.setPen(ink);
    // Each title is rotated along its side, centred on the plot and elided to the plot's height.
    auto title = [&](const QString& text, bool onLeft) {
        if (text.isEmpty())
            return;
        painter.save();
        const double centre = plot.center().y();
        if (onLeft) {
            painter.translate(kPad, centre);
            painter.rotate(-90);
        } else {
            painter.translate(all.width() - kPad, centre);
            painter.rotate(90);
        }
        const QString shown = fm.elidedText(text, Qt::ElideRight, plot.height());
        painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), fm.height()),
                         Qt::AlignHCenter | Qt::AlignTop, shown);
        painter.restore();
    };
    if (l.left)
        title(d->leftTitle, true);
    if (l.right)
        title(d->rightTitle, false);

    // The series, thinned to what the plot's pixel columns can show.
    painter.save();
    // The clip reaches past the plot by the ring radius, so markers and rings on edge points are
    // not cut.
    painter.setClipRect(
        plot.adjusted(-kMarkedRadius, -kMarkedRadius, kMarkedRadius, kMarkedRadius));
    painter.setRenderHint(QPainter::Antialiasing);
    const double ratio = painter.device()->devicePixelRatioF();
    // Columns count device pixels: a 600 px plot at ratio 2 gives 1200.
    const int columns = std::max(1, static_cast<int>(std::ceil(plot.width() * ratio)));
    std::vector<QColor> colours(d->series.size());
    std::vector<QPointF> shape;
    for (std::size_t s = 0; s < d->series.size(); ++s) {
        const ChartSeries& one = d->series[s];
        // Colours are set even for empty series, so rings and legend entries can be looked up by
        // series index.
        colours[s] = one.colour.isValid() ? one.colour : SeriesColour(static_cast<int>(s), base);
        if (d->caches[s].finite == 0)
            continue;
        const std::vector<int> kept =
            ThinToColumns(one.points, l.xTicks.min, l.xTicks.max, columns);
        shape.clear();
        shape.reserve(kept.size());
        for (const int i : kept) {
            const ChartPoint& p = one.points[static_cast<std::size_t>(i)];
            shape.emplace_back(l.mapX(p.x), l.mapY(p.y, one.axis));
        }
        // A dense line is drawn one device pixel wide: the painter draws such a
        // line directly, where a wider one goes through an outline that costs
        // far more than the points (100 ms for 2,000 zigzags); one that dense
        // reads as a band anyway.
        if (static_cast<double>(shape.size()) > plot.width())
            painter.setPen(QPen(colours[s], 0));
        else
            painter.setPen(QPen(colours[s], 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(shape.data(), static_cast<int>(shape.size()));
        // Markers appear only when the finite points number at most one per 6 px of plot width
        // (100 for 600 px), and even then a point closer than 6 px to the last marker gets none.
        if (static_cast<double>(d->caches[s].finite) * kMarkerSpacing <= plot.width()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colours[s]);
            QPointF previous(-1e9, -1e9);
            for (const QPointF& at : shape) {
                if (QLineF(previous, at).length() < kMarkerSpacing)
                    continue;
                painter.drawEllipse(at, kMarkerRadius, kMarkerRadius);
                previous = at;
            }
            painter.setBrush(Qt::NoBrush);
        }
        if (one.medianLine) {
            if (const std::optional<double>& median = d->median(s)) {
                // On a pixel row's centre: a thin dashed line between two rows
                // would be two faint ones.
                const double y = std::floor(l.mapY(*median, one.axis)) + 0.5;
                painter.setPen(QPen(colours[s], 1, Qt::DashLine, Qt::FlatCap));
                painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            }
        }
    }

    // The marked point, then the one under the pointer.
    auto ring = [&](int s, int i, double radius) {
        // Rings go on the unthinned position, so a point dropped by thinning can still be ringed.
        const QPointF at = pointPosition(s, i);
        painter.setPen(QPen(ink, 1.5));
        painter.setBrush(colours[static_cast<std::size_t>(s)]);
        painter.drawEllipse(at, radius, radius);
    };
    if (d->validPoint(d->markedSeries, d->markedIndex))
        ring(d->markedSeries, d->markedIndex, kMarkedRadius);
    const bool hovering = d->validPoint(d->hoverSeries, d->hoverIndex);
    // The hover ring is 4 px: larger than a dot but smaller than the marked ring.
    if (hovering)
        ring(d->hoverSeries, d->hoverIndex, kMarkerRadius + 1.5);
    painter.restore();

    // The legend, when the series have names.
    if (l.legend) {
        double x = plot.left();
        const double y = l.legendTop + fm.height() / 2;
        for (std::size_t s = 0; s < d->series.size(); ++s) {
            const QString& name = d->series[s].name;
            if (name.isEmpty())
                continue;
            const double w = fm.horizontalAdvance(name);
            // An entry that does not fit ends the legend; the names after it are not shown.
            if (x + 18 + w > all.width())
                break;
            painter.setPen(QPen(colours[s], 2));
            painter.drawLine(QPointF(x, y), QPointF(x + 12, y));
            painter.setPen(ink);
            painter.drawText(QRectF(x + 16, l.legendTop, w + 2, fm.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, name);
            x += 16 + w + 2 * kPad;
        }
    }

    // The description of the point under the pointer, else of the marked one.
    const QString text = shownText();
    if (text.isEmpty())
        return;
    // The same choice shownText made, so the box is placed at the point it describes.
    const int s = hovering ? d->hoverSeries : d->markedSeries;
    const int i = hovering ? d->hoverIndex : d->markedIndex;
    const QPointF at = pointPosition(s, i);
    const QRectF textBox = fm.boundingRect(QRectF(0, 0, all.width(), all.height()),
                                           Qt::AlignLeft | Qt::AlignTop, text);
    QRectF box(0, 0, textBox.width() + 2 * kPad, textBox.height() + kPad);
    // Above and to the right of the point, turned over where it would not fit.
    box.moveBottomLeft(at + QPointF(kPad, -kPad));
    // Moved to the left of the point if it would cross the right edge, and below it if it would
    // cross the top. It is then clamped inside the widget.
    if (box.right() > all.right())
        box.moveRight(at.x() - kPad);
    if (box.top() < all.top())
        box.moveTop(at.y() + kPad);
    box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, all.width() - box.width())));
    box.moveTop(std::clamp(box.top(), 0.0, std::max(0.0, all.height() - box.height())));
    box = QRectF(Crisp(box.left()), Crisp(box.top()), std::floor(box.width()),
                 std::floor(box.height()));
    // Antialiasing is turned off so that the box's 1 px edges stay sharp on the crisp coordinates.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(grid, 1));
    painter.setBrush(pal.color(QPalette::Base));
    painter.drawRect(box);
    painter.setPen(ink);
    painter.drawText(box.adjusted(kPad, kPad / 2, -kPad / 2, 0), Qt::AlignLeft | Qt::AlignTop,
                     text);
}

// The size feeds every margin and the plot, so the layout is dropped; Qt repaints after a resize.
void ChartWidget::resizeEvent(QResizeEvent* event) {
    d->layoutKnown = false;
    QWidget::resizeEvent(event);
}

// Font and locale change the label text and widths, so they need a new layout. Palette and style
// only change colours, so a repaint is enough.
void ChartWidget::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::LocaleChange:
        d->layoutKnown = false;
        update();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event) {
    const auto [s, i] = d->nearest(*this, event->position());
    // Repaints only when the hovered point changes, not on every move.
    if (s != d->hoverSeries || i != d->hoverIndex) {
        d->hoverSeries = s;
        d->hoverIndex = i;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void ChartWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const auto [s, i] = d->nearest(*this, event->position());
        // A left click on a point emits and consumes the event; any other press goes to the base
        // class.
        if (s >= 0) {
            emit pointChosen(s, i);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void ChartWidget::leaveEvent(QEvent* event) {
    // Clearing the hover lets the marked point's ring and text show again.
    if (d->hoverSeries >= 0) {
        d->hoverSeries = d->hoverIndex = -1;
        update();
    }
    QWidget::leaveEvent(event);
}

} // namespace zentaro::widgets
