// The history window over 100,000 kept runs: from its creation to the window
// shown with its first page and its chart painted (offscreen; target: a median
// of 300 ms or less). And zentaro-cli over the same history, as a process:
// "--history --limit 50" (target under 100 ms) and "--history-export" to CSV
// and to JSON (target under 2 s each).
//
//   build/bench/bench_history_window --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true
#include "history/historyform.h"
#include "history/historystore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zentaro::history;

namespace {

constexpr int kRuns = 100000;
constexpr char kMachine[] = "bench-machine";

const char* const kTypes[] = {"Default",
                              "Integer Arithmetic",
                              "Floating Point Arithmetic",
                              "Trigonometric",
                              "Branch Prediction and Control",
                              "Bitwise Logic"};

// XDG_DATA_HOME/zentaro/results.sqlite with kRuns runs of this machine, made once.
const QTemporaryDir& DataHome() {
    // Both statics live until the program ends, so the folder and its filled file are shared by
    // every benchmark. The folder is removed only at exit.
    static QTemporaryDir home;
    static bool filled = false;
    if (!filled) {
        // The flag is set first, so a later call never imports a second time.
        filled = true;
        std::vector<Run> runs;
        runs.reserve(kRuns);
        for (std::int64_t n = 0; n < kRuns; ++n) {
            Run run;
            // Start times are one minute apart, counted in microseconds.
            run.startedUtcUs = 1'700'000'000'000'000 + n * 60'000'000;
            // A run comes from the command line only when n is a multiple of 3 (n = 0, 3, 6, …).
            // The rest come from the window.
            run.source = n % 3 ? Source::Window : Source::CommandLine;
            run.testType = kTypes[n % 6];
            run.multiCore = n % 2 != 0;
            run.workers = run.multiCore ? 8 : 1;
            run.operations = 1'000'000'000;
            run.testLength = 10;
            run.elapsedSeconds = 2.5;
            // The rate rises by up to 999 × 1e5 = 99.9 million over the base, so the chart has
            // spread to draw.
            run.operationsPerSecond = 400'000'000.0 + double(n % 1000) * 1e5;
            run.rating = "Good";
            run.processorName = "Bench CPU @ 3.60GHz";
            run.baseClockMhz = 3600;
            run.programVersion = "1.0";
            run.machineKey = kMachine;
            runs.push_back(std::move(run));
        }
        // This is the path the command line finds once XDG_DATA_HOME points at this folder (see
        // RunCli).
        HistoryStore store((home.path() + "/zentaro/results.sqlite").toStdString());
        // No benchmark here means anything without the runs, so the program stops.
        if (!store.Import(runs).outcome.done)
            std::abort();
    }
    return home;
}

// Notes the first paint of a widget.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        // Returns false, so the paint still reaches the widget and the watcher only notes it.
        return false;
    }
};

// Each iteration times one whole opening: the store made, the form built and shown, and both
// paints handled. The time is set by hand.
void BM_WindowShown(benchmark::State& state) {
    const QString path = DataHome().path() + "/zentaro/results.sqlite";
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // A fresh store each time, so opening the file is part of what is measured.
        HistoryFormEnvironment env;
        env.store = std::make_shared<HistoryStore>(path.toStdString());
        env.machineKey = kMachine;
        auto* form = new THistoryForm(std::move(env));
        PaintWatch chart, table;
        QWidget* chartWidget = form->findChild<QWidget*>(QStringLiteral("Chart"));
        QWidget* viewport = form->findChild<QTableView*>(QStringLiteral("TableRuns"))->viewport();
        chartWidget->installEventFilter(&chart);
        viewport->installEventFilter(&table);
        form->show();
        // Events are pumped until both the chart and the table viewport have been painted, or 10 s
        // have passed.
        while (!(chart.painted && table.painted) && timer.elapsed() < 10000)
            QApplication::processEvents();
        QApplication::processEvents(); // the paints handled, not only begun
        // Taken after the last pump, so that pump's handling is counted.
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (!chart.painted || !table.painted)
            state.SkipWithError("not painted within 10 s");
        chartWidget->removeEventFilter(&chart);
        viewport->removeEventFilter(&table);
        // The form is deleted inside the iteration, so the next one starts from nothing.
        delete form;
    }
}
// Manual time means only the values passed to SetIterationTime count. Each of the 5 iterations
// opens a whole window.
BENCHMARK(BM_WindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One start of zentaro-cli over the history, timed from spawn to exit.
void RunCli(benchmark::State& state, const QStringList& args) {
    // Called first, so filling the history is never inside a timed iteration.
    const QTemporaryDir& home = DataHome();
    for (auto _ : state) {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        cli.setProcessEnvironment(env);
        // The listing or any printed output is thrown away rather than held by this process.
        cli.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        cli.start(QStringLiteral(ZENTARO_BIN_DIR "/zentaro-cli"), args);
        // A process still running after 60 s counts as failed. Its time up to then is still
        // recorded.
        const bool finished = cli.waitForFinished(60000);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (!finished || cli.exitCode() != 0)
            state.SkipWithError("zentaro-cli failed");
    }
}

void BM_CliList50(benchmark::State& state) {
    RunCli(state, {QStringLiteral("--history"), QStringLiteral("--limit"), QStringLiteral("50")});
}
BENCHMARK(BM_CliList50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CliExport(benchmark::State& state) {
    // The export is written into the temporary folder: range 0 gives CSV and 1 gives JSON.
    const QString file = DataHome().path() + (state.range(0) ? QStringLiteral("/out.json")
                                                             : QStringLiteral("/out.csv"));
    RunCli(state, {QStringLiteral("--history-export"), file});
}
// 0: CSV, 1: JSON.
BENCHMARK(BM_CliExport)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is made, so this must come before it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
