#pragma once

// A small line chart drawn with QPainter: series of (x, y) points over a
// horizontal axis of numbers, dates or elapsed time, one or two vertical
// scales, round-number ticks, an optional median line per series, and the
// figures of the point under the pointer. It knows nothing of what the points
// mean; its users (the results history, the stability test) say how a point is
// described.
#include "chartscale.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace zentaro::widgets {

enum class ChartAxis { Left, Right };

// How the horizontal axis labels its ticks.
enum class ChartXKind {
    Number,
    DateTime, // x: seconds since 1970-01-01 00:00 UTC, shown in local time
    Elapsed,  // x: seconds from the start ("0:30", "12:00", "1:05:00")
};

struct ChartSeries {
    QString name;
    std::vector<ChartPoint> points; // in order of x
    ChartAxis axis = ChartAxis::Left;
    QColor colour;           // invalid: one of the palette's own
    bool medianLine = false; // a horizontal line at the median of y
};

class ChartWidget : public QWidget {
    Q_OBJECT

public:
    explicit ChartWidget(QWidget* parent = nullptr);
    ~ChartWidget() override;

    void setXKind(ChartXKind kind);
    void setAxisTitles(const QString& left, const QString& right = {});
    void setSeries(std::vector<ChartSeries> series);
    // Adds a point at the end of one series (a live chart), redrawn at the next paint.
    void appendPoint(int series, ChartPoint point);
    const std::vector<ChartSeries>& series() const;
    // The text shown for the point under the pointer or the marked one; without
    // it, the point's x and y as the axes show them.
    void setDescriber(std::function<QString(int series, int index)> describe);
    // Marks one point (a row chosen elsewhere); -1 for none.
    void setMarked(int series, int index);

    // Where a point is drawn, in the widget's own coordinates; (-1, -1) when
    // there is no such point or it cannot be drawn (not finite).
    QPointF pointPosition(int series, int index) const;
    // The description now shown: the point under the pointer, else the marked
    // one; empty when neither.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user clicked a point.
    void pointChosen(int series, int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zentaro::widgets
