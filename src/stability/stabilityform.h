#pragma once

// The "Stability Test" window: one workload run again and again on one or every
// logical processor for a chosen time, with a live chart of its speed, clock
// and temperature, the figures beside it, every chunk checked for a wrong
// value, and a verdict at the end; the finished test is kept in the results
// history.
#include "engine/run.h"
#include "engine/sustained.h"
#include "engine/workloads.h"
#include "platform/clockspeed.h"
#include "platform/temperature.h"
#include "platform/thermalthrottle.h"
#include "stability/keeping.h"
#include "stability/runseams.h"

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace Ui {
class TStabilityForm;
}

namespace zentaro::history {
class HistoryStore;
}

namespace zentaro::widgets {
class QueuedPoster;
}

namespace zentaro::stability {

struct StabilityFormEnvironment {
    // The readings of each sample; a null source is a reading not had. They
    // are asked on the run's sampling thread.
    std::shared_ptr<platform::ClockSpeedSource> clockSpeed;
    std::shared_ptr<platform::TemperatureSource> temperature;
    std::shared_ptr<const platform::ThermalThrottle> throttle;
    // The workers of "all logical processors".
    unsigned logicalProcessors = 1;
    // The test type the window opens with: the main window's.
    WorkloadKind selectedKind = WorkloadKind::Default;
    // Where a finished test is kept, asked when it ends; null: not kept (the
    // history switch is off).
    std::function<std::shared_ptr<history::HistoryStore>()> history;
    // Kept with each test: processor, system, version, machine key (the start
    // is set by the window).
    TestFacts facts;
    // The start time kept with each test; the system's clock when empty.
    std::function<std::chrono::system_clock::time_point()> wallClock;
    // Whether the main window runs a benchmark now: a test is refused meanwhile.
    std::function<bool()> benchmarkRunning;
    // Called after a test was kept (the main window reloads its History window).
    std::function<void()> kept;

    // Seams for tests; the program leaves them empty.
    RunSeams testing;
};

class TStabilityForm : public QWidget {
    Q_OBJECT

public:
    explicit TStabilityForm(StabilityFormEnvironment environment, QWidget* parent = nullptr);
    ~TStabilityForm() override;

    bool running() const { return running_; }

    void ButtonStartClick();
    void ButtonStopClick();

signals:
    // A test began, or ended and was shown and kept.
    void runningChanged(bool running);

protected:
    // Closing while a test runs stops it and keeps what it measured before
    // the window goes.
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowSample(const SustainedSample& sample, const std::vector<ComputationError>& errors);
    void ShowOutcome(const SustainedOutcome& outcome);
    void ShowFigures();
    // Keeps the finished test; the lines to show below the verdict when it
    // could not be kept.
    QStringList Keep(const SustainedOutcome& outcome, const StabilityVerdict& verdict);
    void SetRunning(bool running);
    void ClearChart();
    // The chart's series of the clock or the temperature, made on first use.
    int RightSeries(int& index, const QString& name);
    std::chrono::seconds PlannedDuration() const;

    std::unique_ptr<Ui::TStabilityForm> ui;
    StabilityFormEnvironment env_;
    std::shared_ptr<widgets::QueuedPoster> poster_;
    std::shared_ptr<SustainedHandle> run_;
    bool running_ = false;
    // The test in progress, or the last one.
    std::chrono::seconds planned_{0};
    std::int64_t startedUtcUs_ = 0;
    std::vector<SustainedSample> samples_;
    std::vector<ComputationError> errors_;
    int clockSeries_ = -1;
    int temperatureSeries_ = -1;
};

} // namespace zentaro::stability
