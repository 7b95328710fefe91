#include "chartwidget.h"

#include <QPainter>

namespace zentaro::widgets {

struct ChartWidget::Impl {
    ChartXKind xKind = ChartXKind::Number;
    QString leftTitle, rightTitle;
    std::vector<ChartSeries> series;
    std::function<QString(int, int)> describe;
    int markedSeries = -1, markedIndex = -1;
};

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {}
ChartWidget::~ChartWidget() = default;

void ChartWidget::setXKind(ChartXKind kind) {
    d->xKind = kind;
    update();
}

void ChartWidget::setAxisTitles(const QString& left, const QString& right) {
    d->leftTitle = left;
    d->rightTitle = right;
    update();
}

void ChartWidget::setSeries(std::vector<ChartSeries> series) {
    d->series = std::move(series);
    update();
}

void ChartWidget::appendPoint(int series, ChartPoint point) {
    if (series >= 0 && static_cast<std::size_t>(series) < d->series.size())
        d->series[static_cast<std::size_t>(series)].points.push_back(point);
    update();
}

const std::vector<ChartSeries>& ChartWidget::series() const {
    return d->series;
}

void ChartWidget::setDescriber(std::function<QString(int, int)> describe) {
    d->describe = std::move(describe);
}

void ChartWidget::setMarked(int series, int index) {
    d->markedSeries = series;
    d->markedIndex = index;
    update();
}

void ChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
}

} // namespace zentaro::widgets
