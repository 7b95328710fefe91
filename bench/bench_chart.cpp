// Cost of the chart's painting: a long series thinned to the plot's pixel
// columns (100,000 points into an 800 × 300 chart), and a live chart's step, one
// point added to a series of about 3,600 and the chart painted again.
//
//   build/bench/bench_chart --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "widgets/chartwidget.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>

using namespace zentaro::widgets;

namespace {

// The generator is seeded with 1, so every run paints the same data. x is the index, and y is 1000
// plus a sine of amplitude 100 and period about 3,142 points (2π × 500), plus Gaussian noise with
// a standard deviation of 15.
std::vector<ChartPoint> Noisy(int count) {
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0, 15);
    std::vector<ChartPoint> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        points.push_back({double(i), 1000 + 100 * std::sin(i / 500.0) + noise(random)});
    return points;
}

// The 100,000-point series is built and set before the loop, so only render() is timed.
void BM_Paint100k(benchmark::State& state) {
    ChartWidget chart;
    chart.resize(800, 300);
    chart.setXKind(ChartXKind::Elapsed);
    chart.setAxisTitles(QStringLiteral("Speed"));
    ChartSeries series;
    series.points = Noisy(100000);
    series.medianLine = true;
    chart.setSeries({series});
    // The target image has the chart's own size, so each render covers it whole.
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart.render(&image);
        // Keeps the compiler from dropping the render as unused work.
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Paint100k)->Unit(benchmark::kMillisecond);

void BM_LiveAppend3600(benchmark::State& state) {
    constexpr int kPoints = 3600;
    ChartWidget chart;
    chart.resize(800, 300);
    chart.setXKind(ChartXKind::Elapsed);
    chart.setAxisTitles(QStringLiteral("Speed"), QStringLiteral("Clock"));
    // The 100 spare points allow 100 appends before the series returns to 3,600. The series
    // therefore holds between 3,601 and 3,700 points when painted.
    const std::vector<ChartPoint> points = Noisy(kPoints + 100);
    // Sets the series back to the first 3,600 points, so the sizes painted stay inside one range.
    auto reset = [&] {
        ChartSeries speed;
        speed.points.assign(points.begin(), points.begin() + kPoints);
        speed.medianLine = true;
        chart.setSeries({speed});
    };
    reset();
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    std::size_t next = kPoints;
    for (auto _ : state) {
        if (next == points.size()) { // keep the series near 3,600 points
            // The reset is kept out of the timing, since a live chart never does it.
            state.PauseTiming();
            reset();
            next = kPoints;
            state.ResumeTiming();
        }
        chart.appendPoint(0, points[next++]);
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_LiveAppend3600)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Painting needs no display. A platform the user has already set is kept. It must be set
    // before QApplication is made, since the platform is chosen then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
