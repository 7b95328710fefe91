/*
 * Runs one stability test at a time and shows it live. ButtonStartClick builds a SustainedRequest
 * from the three choices and the environment, then starts the run with callbacks through the
 * QueuedPoster. ShowSample adds each second to the chart and figures; ShowOutcome replaces them
 * with the whole test, writes the verdict, keeps the record and ends the running state. running_
 * gates every callback, so anything posted after the end is dropped. closeEvent stops a running
 * test and waits, in a local event loop, for runningChanged(false) or a deadline; the destructor
 * detaches the poster.
 */
#include "stability/stabilityform.h"

#include "engine/resulttext.h"
#include "engine/verdict.h"
#include "history/historystore.h"
#include "i18n/catalogue.h"
#include "platform/threadpriority.h"
#include "stability/stabilitytexts.h"
#include "ui_stabilityform.h"
#include "widgets/chartwidget.h"
#include "widgets/queuedposter.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <numeric>

namespace zentaro::stability {

using i18n::TranslateText;

namespace {

// How long closing the window waits for a stopped test to hand over what it
// measured: a chunk is about a quarter of a second.
constexpr int kStopWaitMs = 10'000;

QString FromStd(std::string_view text) {
    // A string_view need not end in a null, so the size is passed explicitly.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The readings each sample takes, from the sources the main window shows too.
SustainedSensors SensorsOf(const StabilityFormEnvironment& env) {
    SustainedSensors sensors;
    // Each lambda captures its own copy of the shared_ptr, so the source stays alive for as long
    // as the run holds the sensors.
    if (auto clock = env.clockSpeed)
        sensors.clockMhz = [clock]() -> std::optional<int> {
            const int mhz = clock->QueryCurrentClockSpeed();
            // A negative speed counts as no reading: -1 gives nullopt, while 0 gives 0 MHz.
            return mhz >= 0 ? std::optional<int>(mhz) : std::nullopt;
        };
    if (auto temperature = env.temperature)
        sensors.temperatureCelsius = [temperature] { return temperature->ProcessorTemperature(); };
    if (auto throttle = env.throttle)
        sensors.throttleEvents = [throttle]() -> std::optional<std::uint64_t> {
            const auto counts = throttle->ThrottleCounts();
            // No counters at all reads as no reading, shown as "Not available", rather than as a
            // sum of zero.
            if (counts.empty())
                return std::nullopt;
            // Adds up the second member of each entry; counts of 3 and 4 give 7. The uint64_t
            // start value keeps the sum from being computed as int.
            return std::accumulate(counts.begin(), counts.end(), std::uint64_t{0},
                                   [](std::uint64_t sum, const auto& c) { return sum + c.second; });
        };
    return sensors;
}

// The figure says the count; the colour only repeats it.
void ColourErrors(QLabel* label, bool anyError) {
    QPalette palette = label->palette();
    // Red when there is any error, green otherwise.
    palette.setColor(QPalette::WindowText,
                     anyError ? QColor(0xc6, 0x28, 0x28) : QColor(0x1b, 0x80, 0x3a));
    label->setPalette(palette);
}

} // namespace

TStabilityForm::TStabilityForm(StabilityFormEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::TStabilityForm>()),
      env_(std::move(environment)) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(TranslateText(QStringLiteral("Stability Test")));
    ui->LabelTestType->setText(TranslateText(QStringLiteral("Test type:")));
    ui->LabelWorkers->setText(TranslateText(QStringLiteral("Workers:")));
    ui->LabelDuration->setText(TranslateText(QStringLiteral("Duration:")));
    ui->ButtonStart->setText(TranslateText(QStringLiteral("Start")));
    ui->ButtonStop->setText(TranslateText(QStringLiteral("Stop")));
    ui->ButtonClose->setText(TranslateText(QStringLiteral("Close")));
    // Caption labels and their English texts, translated in the one loop below.
    const std::pair<QLabel*, const char*> captions[] = {
        {ui->CaptionElapsed, "Elapsed:"},         {ui->CaptionRemaining, "Remaining:"},
        {ui->CaptionSpeedNow, "Speed now:"},      {ui->CaptionSpeedFirstMinute, "First minute:"},
        {ui->CaptionSpeedLowest, "Lowest:"},      {ui->CaptionClockNow, "Clock now:"},
        {ui->CaptionTemperature, "Temperature:"}, {ui->CaptionThrottle, "Throttle events:"},
        {ui->CaptionErrors, "Errors:"},
    };
    for (const auto& [label, text] : captions)
        label->setText(TranslateText(QString::fromUtf8(text)));

    // The kind is stored as an int, so findData below can match env_.selectedKind; -1 (not found)
    // is raised to 0, the first entry.
    for (WorkloadKind kind : kAllWorkloads)
        ui->ComboTestType->addItem(TranslateText(FromStd(WorkloadDisplayName(kind))),
                                   QVariant::fromValue(static_cast<int>(kind)));
    ui->ComboTestType->setCurrentIndex(
        std::max(0, ui->ComboTestType->findData(static_cast<int>(env_.selectedKind))));
    // Clamped so "All logical processors" never offers zero workers: 0 becomes 1.
    env_.logicalProcessors = std::max(1u, env_.logicalProcessors);
    ui->ComboWorkers->addItem(
        TranslateText(QStringLiteral("All logical processors (%1)")).arg(env_.logicalProcessors),
        env_.logicalProcessors);
    // Stored as unsigned 1, read back with toUInt when the test starts.
    ui->ComboWorkers->addItem(TranslateText(QStringLiteral("One")), 1u);
    for (int minutes : kDurationMinutes)
        ui->ComboDuration->addItem(DurationChoiceText(minutes), minutes);
    // The window opens on the 10-minute entry.
    ui->ComboDuration->setCurrentIndex(ui->ComboDuration->findData(10));

    // The figures' column is as wide as its widest usual figure from the
    // start, so the chart does not move as the figures change.
    const QString widest = QString::fromStdString(SpeedText(8888.88e6, "."));
    // The wider of an eight-digit speed and the translated temperature text with two-digit
    // readings sets the column's minimum width.
    const int figureWidth =
        std::max(fontMetrics().horizontalAdvance(widest),
                 fontMetrics().horizontalAdvance(
                     TranslateText(QStringLiteral("%1, highest %2"))
                         .arg(QStringLiteral("88 °C"), QStringLiteral("88 °C"))));
    for (QLabel* figure : {ui->LabelElapsed, ui->LabelRemaining, ui->LabelSpeedNow,
                           ui->LabelSpeedFirstMinute, ui->LabelSpeedLowest, ui->LabelClockNow,
                           ui->LabelTemperature, ui->LabelThrottle, ui->LabelErrors})
        figure->setMinimumWidth(figureWidth);

    QFont verdictFont = ui->LabelVerdict->font();
    verdictFont.setBold(true);
    ui->LabelVerdict->setFont(verdictFont);

    ui->Chart->setXKind(widgets::ChartXKind::Elapsed);
    // With no samples yet, ShowFigures fills in only what needs no sample, such as the remaining
    // time of the chosen duration.
    ClearChart();
    ShowFigures();

    connect(ui->ButtonStart, &QPushButton::clicked, this, &TStabilityForm::ButtonStartClick);
    connect(ui->ButtonStop, &QPushButton::clicked, this, &TStabilityForm::ButtonStopClick);
    connect(ui->ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc works wherever the focus is inside this window.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // Made last; the destructor detaches it.
    poster_ = std::make_shared<widgets::QueuedPoster>(this);
    ui->ButtonStart->setFocus(Qt::OtherFocusReason);
}

TStabilityForm::~TStabilityForm() {
    // Gone without closing (the program's end): the workers are told to stop
    // and what they still post finds no window.
    if (running_ && run_)
        run_->requestStop();
    // Detached in every case, so a post queued for a window being destroyed is not delivered to
    // it.
    poster_->detach();
}

std::chrono::seconds TStabilityForm::PlannedDuration() const {
    // The duration combo is disabled while a test runs, so during a run this equals planned_.
    return std::chrono::minutes(ui->ComboDuration->currentData().toInt());
}

void TStabilityForm::ButtonStartClick() {
    if (running_)
        return;
    // An empty benchmarkRunning never refuses a test.
    if (env_.benchmarkRunning && env_.benchmarkRunning()) {
        ui->LabelVerdict->setText(
            TranslateText(QStringLiteral("A benchmark is running in the main window. Start the "
                                         "stability test once it has finished.")));
        return;
    }
    SustainedRequest request;
    // Converts back the int stored in the combo's data.
    request.kind = static_cast<WorkloadKind>(ui->ComboTestType->currentData().toInt());
    request.workers = ui->ComboWorkers->currentData().toUInt();
    request.duration = PlannedDuration();
    request.chunkOperations = env_.testing.chunkOperations;
    request.workload = env_.testing.workload;
    request.clock = env_.testing.clock;
    request.sleepFor = env_.testing.sleepFor;
    request.sensors = SensorsOf(env_);
    // The window's thread stays ahead of the workers, so it answers while
    // every logical processor is loaded.
    request.onWorkerStart = [] { platform::LowerCurrentThreadPriority(); };

    // Kept for the record, since the combo may change after the test ends.
    planned_ = request.duration;
    const auto now = env_.wallClock ? env_.wallClock() : std::chrono::system_clock::now();
    // Microseconds since the clock's epoch, taken before the run starts.
    startedUtcUs_ =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // The previous test's samples, errors and chart go first, so the figures start blank.
    samples_.clear();
    errors_.clear();
    ClearChart();
    ShowFigures();
    ui->LabelVerdict->setText(TranslateText(QStringLiteral("The test is running.")));
    // running_ must already be true when the first callback arrives; ShowSample and ShowOutcome
    // return early otherwise.
    SetRunning(true);
    // run_ is the handle that Stop, closing and the destructor use to ask the workers to stop.
    run_ = StartSustainedRun(
        request, widgets::QueuedPoster::PosterFor(poster_),
        [this](const SustainedSample& sample, const std::vector<ComputationError>& errors) {
            ShowSample(sample, errors);
        },
        [this](const SustainedOutcome& outcome) { ShowOutcome(outcome); });
}

void TStabilityForm::ButtonStopClick() {
    // Only a request: the outcome arrives later through ShowOutcome, which ends the running state.
    if (running_ && run_)
        run_->requestStop();
}

void TStabilityForm::SetRunning(bool running) {
    running_ = running;
    for (QWidget* choice :
         {static_cast<QWidget*>(ui->ComboTestType), static_cast<QWidget*>(ui->ComboWorkers),
          static_cast<QWidget*>(ui->ComboDuration)})
        choice->setEnabled(!running);
    // Focus is read before disabling, because a disabled button loses it; it then moves to the
    // button that stays usable.
    const bool startHadFocus = ui->ButtonStart->hasFocus();
    const bool stopHadFocus = ui->ButtonStop->hasFocus();
    ui->ButtonStart->setEnabled(!running);
    ui->ButtonStop->setEnabled(running);
    if (running && startHadFocus)
        ui->ButtonStop->setFocus(Qt::OtherFocusReason);
    else if (!running && stopHadFocus)
        ui->ButtonStart->setFocus(Qt::OtherFocusReason);
    // Emitted after the controls change; closeEvent waits on the false value.
    emit runningChanged(running);
}

void TStabilityForm::ClearChart() {
    // The series are rebuilt with speed alone, so the right-hand series are made again on their
    // first reading.
    clockSeries_ = temperatureSeries_ = -1;
    ui->Chart->setAxisTitles(TranslateText(QStringLiteral("Million ops/sec")));
    // Speed is always series 0, the one ShowSample appends to.
    std::vector<widgets::ChartSeries> series(1);
    series[0].name = TranslateText(QStringLiteral("Speed"));
    ui->Chart->setSeries(std::move(series));
}

// The clock and the temperature each get their series, on the right scale,
// with their first reading: a system without one shows no empty series.
int TStabilityForm::RightSeries(int& index, const QString& name) {
    // Already made: reuse its index.
    if (index >= 0)
        return index;
    std::vector<widgets::ChartSeries> series = ui->Chart->series();
    // The new series takes the next index. With speed alone, the clock gets 1 and the temperature
    // then gets 2.
    index = static_cast<int>(series.size());
    widgets::ChartSeries added;
    added.name = name;
    added.axis = widgets::ChartAxis::Right;
    series.push_back(std::move(added));
    ui->Chart->setSeries(std::move(series));
    // Worked out after the index is set, so the title includes the new series: "MHz" after the
    // clock, then "MHz, °C" once the temperature is added.
    const QString right = clockSeries_ >= 0 && temperatureSeries_ >= 0
                              ? TranslateText(QStringLiteral("MHz, °C"))
                          : clockSeries_ >= 0 ? TranslateText(QStringLiteral("MHz"))
                                              : TranslateText(QStringLiteral("°C"));
    ui->Chart->setAxisTitles(TranslateText(QStringLiteral("Million ops/sec")), right);
    return index;
}

// Once a second, on this window's thread.
void TStabilityForm::ShowSample(const SustainedSample& sample,
                                const std::vector<ComputationError>& errors) {
    // Drops samples that arrive after the outcome has ended the test.
    if (!running_)
        return;
    samples_.push_back(sample);
    // Replaced by the list sent with this sample, not appended to.
    errors_ = errors;
    const double x = sample.elapsedSeconds;
    // Plotted in millions: 2.5e9 operations per second becomes 2500.
    ui->Chart->appendPoint(0, {x, sample.operationsPerSecond / 1e6});
    if (sample.clockMhz)
        ui->Chart->appendPoint(
            RightSeries(clockSeries_, TranslateText(QStringLiteral("Clock (MHz)"))),
            {x, static_cast<double>(*sample.clockMhz)});
    if (sample.temperatureCelsius)
        ui->Chart->appendPoint(
            RightSeries(temperatureSeries_, TranslateText(QStringLiteral("Temperature (°C)"))),
            {x, *sample.temperatureCelsius});
    ShowFigures();
}

void TStabilityForm::ShowFigures() {
    // Every figure is recomputed from the whole sample list each time.
    const LiveFigures figures = FiguresOf(samples_, errors_, PlannedDuration(), QLocale());
    const std::pair<QLabel*, const QString*> shown[] = {
        {ui->LabelElapsed, &figures.elapsed},
        {ui->LabelRemaining, &figures.remaining},
        {ui->LabelSpeedNow, &figures.speedNow},
        {ui->LabelSpeedFirstMinute, &figures.speedFirstMinute},
        {ui->LabelSpeedLowest, &figures.speedLowest},
        {ui->LabelClockNow, &figures.clockNow},
        {ui->LabelTemperature, &figures.temperature},
        {ui->LabelThrottle, &figures.throttle},
        {ui->LabelErrors, &figures.errors},
    };
    for (const auto& [label, text] : shown)
        label->setText(*text);
    ColourErrors(ui->LabelErrors, figures.anyError);
}

// The end of the test, on this window's thread.
void TStabilityForm::ShowOutcome(const SustainedOutcome& outcome) {
    // Only the first outcome of a running test is shown.
    if (!running_)
        return;
    // The outcome's samples are the whole test; those shown are the same
    // unless a last one came with the outcome.
    samples_ = outcome.samples;
    errors_ = outcome.errors;
    ShowFigures();
    QStringList lines;
    const QString ending = EndingText(outcome);
    // Completed gives no ending line, so only the verdict shows.
    if (!ending.isEmpty())
        lines << ending;
    // A Failed run gets no verdict and no record; its only line is the error from EndingText.
    if (outcome.status != SustainedOutcome::Status::Failed) {
        const StabilityVerdict verdict = DecideVerdict(outcome.samples, outcome.errors);
        lines << VerdictText(verdict, QLocale());
        // Keep's notes follow the verdict; there are none when it was kept without trouble.
        lines << Keep(outcome, verdict);
    }
    ui->LabelVerdict->setText(lines.join(u'\n'));
    // Last, so runningChanged(false) is emitted only after the record is kept, which closeEvent
    // relies on.
    SetRunning(false);
}

QStringList TStabilityForm::Keep(const SustainedOutcome& outcome, const StabilityVerdict& verdict) {
    // Nothing is kept when there was nothing measured or no history accessor.
    if (!WorthKeeping(outcome) || !env_.history)
        return {};
    // The store is asked for at the end of the test; a null store also skips keeping.
    const std::shared_ptr<history::HistoryStore> store = env_.history();
    if (!store)
        return {};
    // A copy of the environment's facts, with this run's start and planned time.
    TestFacts facts = env_.facts;
    facts.startedUtcUs = startedUtcUs_;
    facts.planned = planned_;
    const auto recorded = store->RecordStability(RecordOf(outcome, verdict, facts));
    QStringList notes;
    // A non-empty movedAside means the old history was set aside; this is said even when the new
    // record was kept.
    if (!recorded.outcome.movedAside.empty())
        notes << TranslateText(QStringLiteral("The results history was damaged: it was moved "
                                              "aside to \"%1\" and a new one was started."))
                     .arg(QDir::toNativeSeparators(FromStd(recorded.outcome.movedAside)));
    // kept is called only when the record was stored.
    if (!recorded.outcome.done)
        notes << TranslateText(QStringLiteral("The result could not be kept: %1"))
                     .arg(FromStd(recorded.outcome.reason));
    else if (env_.kept)
        env_.kept();
    return notes;
}

void TStabilityForm::closeEvent(QCloseEvent* event) {
    if (running_ && run_) {
        // What was measured is kept: the workers end their chunks and hand
        // over, which takes a moment; the window goes from view meanwhile.
        run_->requestStop();
        // Hidden first, so the window disappears while the workers finish their chunks.
        hide();
        QEventLoop wait;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
        // ShowOutcome leads to SetRunning(false), whose signal ends the wait.
        connect(this, &TStabilityForm::runningChanged, &wait, [&wait](bool now) {
            if (!now)
                wait.quit();
        });
        // The deadline caps the wait: if no outcome arrives in time, closing goes on anyway.
        deadline.start(kStopWaitMs);
        // Waits only if the test has not already ended, since runningChanged(false) would not come
        // again.
        if (running_)
            wait.exec();
    }
    // With WA_DeleteOnClose set in the constructor, an accepted close deletes the window.
    QWidget::closeEvent(event);
}

} // namespace zentaro::stability
