// The real Stability Test window, offscreen, running real sustained runs on a
// scripted clock (a second passes in a millisecond), keeping its tests in a
// real results history in a temporary folder.
#include "assets/appfonts.h"
#include "stability/stabilityform.h"
#include "stabilityfixture.h"
#include "support/find.h"
#include "widgets/chartwidget.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace zentaro;
using namespace zentaro::testing;
using stability::TStabilityForm;

namespace {

// A real-time limit for waits. A scripted minute takes about sixty 1 ms sleeps plus the workers'
// chunks, well within it.
constexpr int kDeadlineMs = 20'000;

QString Text(QWidget& form, const char* label) {
    return Find<QLabel>(form, label)->text();
}

// Selects the item whose data equals minutes, where 0 is "Until stopped". A value not in the list
// makes findData return -1, which leaves no item selected.
void ChooseDuration(TStabilityForm& form, int minutes) {
    auto* combo = Find<QComboBox>(form, "ComboDuration");
    combo->setCurrentIndex(combo->findData(minutes));
}

// Keeps processing events while it polls running(), and returns false if the run is still going
// after the deadline.
bool WaitForEnd(TStabilityForm& form) {
    return QTest::qWaitFor([&] { return !form.running(); }, kDeadlineMs);
}

// The chart's points of one series, as (elapsed, value).
const std::vector<widgets::ChartPoint>& Points(TStabilityForm& form, int series) {
    // Index 0 is speed, 1 clock and 2 temperature when all sensors answer. at() throws if that
    // series is not drawn.
    return Find<widgets::ChartWidget>(form, "Chart")->series().at(std::size_t(series)).points;
}

} // namespace

class TestStabilityForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void opensWithTheMainWindowsChoices();
    void completedTestIsShownAndKept();
    void stopKeepsWhatWasMeasured();
    void closingWhileRunningKeepsIt_data();
    void closingWhileRunningKeepsIt();
    void wrongValueMakesItUnstable();
    void missingReadingsAreSaidSo();
    void refusedWhileABenchmarkRuns();
    void nothingKeptWithTheSwitchOff();
};

void TestStabilityForm::initTestCase() {
    QVERIFY(assets::RegisterTahoma());
    // Closing the only window in closingWhileRunningKeepsIt must not end the application's event
    // loop while later tests still need it.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestStabilityForm::init() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestStabilityForm::opensWithTheMainWindowsChoices() {
    StabilityFixture f;
    auto env = f.environment();
    // The environment is changed before the window is built, so the window opens with these
    // choices.
    env.selectedKind = WorkloadKind::Trigonometric;
    env.logicalProcessors = 6;
    TStabilityForm form(std::move(env));
    QCOMPARE(form.windowTitle(), QString("Stability Test"));
    QCOMPARE(Find<QComboBox>(form, "ComboTestType")->currentText(), QString("Trigonometric"));
    QCOMPARE(Find<QComboBox>(form, "ComboTestType")->count(), 6);
    auto* workers = Find<QComboBox>(form, "ComboWorkers");
    QCOMPARE(workers->count(), 2);
    QCOMPARE(workers->itemText(0), QString("All logical processors (6)"));
    // The first workers item carries the processor count from the environment and the second
    // carries 1.
    QCOMPARE(workers->itemData(0).toUInt(), 6u);
    QCOMPARE(workers->itemData(1).toUInt(), 1u);
    auto* duration = Find<QComboBox>(form, "ComboDuration");
    QStringList durations;
    for (int i = 0; i < duration->count(); ++i)
        durations << duration->itemText(i);
    QCOMPARE(durations, QStringList({"1 minute", "5 minutes", "10 minutes", "30 minutes",
                                     "60 minutes", "Until stopped"}));
    QVERIFY(Find<QPushButton>(form, "ButtonStart")->isEnabled());
    QVERIFY(!Find<QPushButton>(form, "ButtonStop")->isEnabled());
    QVERIFY(Text(form, "LabelVerdict").isEmpty());
}

// A minute on the scripted clock: a chart point per sample in each series the
// sensors answered, the live figures, the verdict, and the test in the
// history with every sample the chart showed.
void TestStabilityForm::completedTestIsShownAndKept() {
    StabilityFixture f;
    // Each throttle reading adds 3 events, so the throttle label has a non-zero, growing count to
    // show.
    f.throttle = std::make_shared<GrowingThrottle>(3);
    TStabilityForm form(f.environment());
    form.show();
    // Index 1 of the test types is the kind kept as "Integer Arithmetic" below.
    Find<QComboBox>(form, "ComboTestType")->setCurrentIndex(1);
    Find<QComboBox>(form, "ComboWorkers")->setCurrentIndex(0);
    ChooseDuration(form, 1);
    QTest::mouseClick(Find<QPushButton>(form, "ButtonStart"), Qt::LeftButton);
    QVERIFY(form.running());
    QVERIFY(!Find<QComboBox>(form, "ComboDuration")->isEnabled());
    QVERIFY(Find<QPushButton>(form, "ButtonStop")->isEnabled());
    QVERIFY(WaitForEnd(form));

    const auto kept = f.kept();
    QCOMPARE(kept.size(), std::size_t(1));
    const history::StabilityTest& test = kept[0];
    QCOMPARE(test.testType, std::string("Integer Arithmetic"));
    QCOMPARE(test.workers, 2);
    QCOMPARE(test.plannedSeconds, std::int64_t(60));
    QVERIFY(!test.stoppedByUser);
    QCOMPARE(test.processorName, std::string("Test Processor"));
    QCOMPARE(test.machineKey, history::MachineKeyOf("machine"));
    // The fixture's wall clock reads 1,800,000,000 seconds, kept in microseconds, so it is
    // multiplied by 1,000,000.
    QCOMPARE(test.startedUtcUs, std::int64_t(1'800'000'000) * 1'000'000);
    QCOMPARE(test.chunkOperations, std::int64_t(2'000));
    QVERIFY(test.errors.empty());
    QCOMPARE(f.keptCalls, 1);

    // Once a second for the minute, each sample one point of each series.
    QCOMPARE(test.samples.size(), std::size_t(60));
    const auto& speed = Points(form, 0);
    const auto& clock = Points(form, 1);
    const auto& temperature = Points(form, 2);
    QCOMPARE(speed.size(), test.samples.size());
    QCOMPARE(clock.size(), test.samples.size());
    QCOMPARE(temperature.size(), test.samples.size());
    const auto& series = Find<widgets::ChartWidget>(form, "Chart")->series();
    QCOMPARE(series.at(1).name, QString("Clock (MHz)"));
    QCOMPARE(series.at(2).name, QString("Temperature (°C)"));
    QVERIFY(series.at(1).axis == widgets::ChartAxis::Right);
    for (std::size_t i = 0; i < speed.size(); ++i) {
        QCOMPARE(speed[i].x, test.samples[i].elapsedSeconds);
        // The chart plots speed in millions of operations per second, so the stored rate is
        // divided by 1e6.
        QCOMPARE(speed[i].y, test.samples[i].operationsPerSecond / 1e6);
        QCOMPARE(clock[i].y, 3800.0);
    }
    QCOMPARE(temperature.back().y, 70.0);

    QCOMPARE(Text(form, "LabelElapsed"), QString("1:00"));
    QCOMPARE(Text(form, "LabelRemaining"), QString("0:00"));
    QCOMPARE(Text(form, "LabelClockNow"), QString("3800 MHz"));
    QCOMPARE(Text(form, "LabelTemperature"), QString("70 °C, highest 70 °C"));
    QCOMPARE(Text(form, "LabelErrors"), QString("0"));
    QVERIFY(Text(form, "LabelSpeedNow").endsWith(" million ops/sec"));
    QVERIFY(!Text(form, "LabelThrottle").isEmpty());
    // The label shows the last sample's throttle count, formatted with the locale's digit
    // grouping.
    QCOMPARE(Text(form, "LabelThrottle"),
             QLocale().toString(static_cast<qulonglong>(*test.samples.back().throttleEvents)));
    QCOMPARE(Text(form, "LabelVerdict"), QString::fromStdString(test.verdictText));
    QVERIFY(Find<QComboBox>(form, "ComboDuration")->isEnabled());
    QVERIFY(Find<QPushButton>(form, "ButtonStart")->isEnabled());
    QVERIFY(!Find<QPushButton>(form, "ButtonStop")->isEnabled());
}

// "Until stopped": Stop ends it, and the test is kept as stopped with what it
// measured.
void TestStabilityForm::stopKeepsWhatWasMeasured() {
    StabilityFixture f;
    TStabilityForm form(f.environment());
    form.show();
    // Duration 0 is "Until stopped" and the workers index 1 is one worker. The test waits for
    // three samples so that something is kept when Stop is clicked.
    ChooseDuration(form, 0);
    Find<QComboBox>(form, "ComboWorkers")->setCurrentIndex(1);
    QTest::mouseClick(Find<QPushButton>(form, "ButtonStart"), Qt::LeftButton);
    QCOMPARE(Text(form, "LabelRemaining"), QString("Until stopped"));
    QVERIFY(QTest::qWaitFor([&] { return Points(form, 0).size() >= 3; }, kDeadlineMs));
    QTest::mouseClick(Find<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    QVERIFY(WaitForEnd(form));

    const auto kept = f.kept();
    QCOMPARE(kept.size(), std::size_t(1));
    QVERIFY(kept[0].stoppedByUser);
    QCOMPARE(kept[0].plannedSeconds, std::int64_t(0));
    QCOMPARE(kept[0].workers, 1);
    QVERIFY(kept[0].samples.size() >= 3);
    QCOMPARE(Points(form, 0).size(), kept[0].samples.size());
    QVERIFY2(Text(form, "LabelVerdict").startsWith("Stopped after "),
             qPrintable(Text(form, "LabelVerdict")));
}

void TestStabilityForm::closingWhileRunningKeepsIt_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << "button";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("the window's close box") << "close";
}

// However the window goes while a test runs, the test stops, is kept as
// stopped, and the window is gone.
void TestStabilityForm::closingWhileRunningKeepsIt() {
    QFETCH(QString, how);
    StabilityFixture f;
    // Built on the heap because closing frees the window. The QPointer goes null when that
    // happens, which is what the final wait checks.
    QPointer<TStabilityForm> form = new TStabilityForm(f.environment());
    form->show();
    // The window must be active for the Esc key click to reach it.
    QVERIFY(QTest::qWaitForWindowActive(form));
    ChooseDuration(*form, 0);
    form->ButtonStartClick();
    // At least two samples have to exist before closing, so the kept test has something measured.
    QVERIFY(QTest::qWaitFor([&] { return Points(*form, 0).size() >= 2; }, kDeadlineMs));
    if (how == "button")
        QTest::mouseClick(Find<QPushButton>(*form, "ButtonClose"), Qt::LeftButton);
    else if (how == "escape")
        QTest::keyClick(form, Qt::Key_Escape);
    else
        form->close();
    QVERIFY(QTest::qWaitFor([&] { return form.isNull(); }, kDeadlineMs));

    const auto kept = f.kept();
    QCOMPARE(kept.size(), std::size_t(1));
    QVERIFY(kept[0].stoppedByUser);
    QVERIFY(kept[0].samples.size() >= 2);
    // The kept callback runs exactly once, even though the window was closed rather than stopped.
    QCOMPARE(f.keptCalls, 1);
}

// A chunk that stores another value than the first: the errors figure turns
// to 1 (and red), the verdict names the worker and the time, and the history
// keeps the error.
void TestStabilityForm::wrongValueMakesItUnstable() {
    StabilityFixture f;
    auto env = f.environment();
    auto calls = std::make_shared<std::atomic<int>>(0);
    // Every chunk stores 42 except the call that finds the counter at 500, which stores 43. That
    // one mismatch is what the run reports as its single error.
    env.testing.workload = [calls](std::uint64_t, std::uint64_t& result, const WorkloadControl&) {
        result = calls->fetch_add(1) == 500 ? 43 : 42;
        return true;
    };
    TStabilityForm form(std::move(env));
    form.show();
    Find<QComboBox>(form, "ComboWorkers")->setCurrentIndex(1);
    ChooseDuration(form, 0);
    form.ButtonStartClick();
    QVERIFY(QTest::qWaitFor([&] { return Text(form, "LabelErrors") == "1"; }, kDeadlineMs));
    const QColor red = Find<QLabel>(form, "LabelErrors")->palette().color(QPalette::WindowText);
    // Red is judged only by the red channel outweighing the green one.
    QVERIFY2(red.red() > red.green(), qPrintable(red.name()));
    // The run may already have stopped on the error, so Stop is clicked only if it is still
    // running.
    if (form.running())
        form.ButtonStopClick();
    QVERIFY(WaitForEnd(form));

    const auto kept = f.kept();
    QCOMPARE(kept.size(), std::size_t(1));
    QCOMPARE(kept[0].verdictKind, std::string("unstable"));
    QCOMPARE(kept[0].errors.size(), std::size_t(1));
    QCOMPARE(kept[0].errors[0].expected, std::uint64_t(42));
    QCOMPARE(kept[0].errors[0].computed, std::uint64_t(43));
    QVERIFY2(Text(form, "LabelVerdict").contains("Unstable: logical processor "),
             qPrintable(Text(form, "LabelVerdict")));
}

// Sensors that answer nothing: the figures say so, the chart draws only the
// speed, and the history keeps the readings as missing, never as 0.
void TestStabilityForm::missingReadingsAreSaidSo() {
    StabilityFixture f;
    // A reading of -1 means no clock speed is available. The null temperature and throttle sources
    // mean those sensors are absent.
    f.clockSpeed = std::make_shared<FixedClockSpeed>(-1);
    f.temperature = nullptr;
    f.throttle = nullptr;
    TStabilityForm form(f.environment());
    form.show();
    ChooseDuration(form, 1);
    Find<QComboBox>(form, "ComboWorkers")->setCurrentIndex(1);
    form.ButtonStartClick();
    QVERIFY(WaitForEnd(form));
    for (const char* label : {"LabelClockNow", "LabelTemperature", "LabelThrottle"})
        QCOMPARE(Text(form, label), QString("Not available"));
    QCOMPARE(Points(form, 0).size(), std::size_t(60));
    // Only the speed series is drawn when the sensors give nothing.
    QCOMPARE(Find<widgets::ChartWidget>(form, "Chart")->series().size(), std::size_t(1));
    const auto kept = f.kept();
    QCOMPARE(kept.size(), std::size_t(1));
    for (const SustainedSample& sample : kept[0].samples) {
        QVERIFY(!sample.clockMhz);
        QVERIFY(!sample.temperatureCelsius);
        // Each sample keeps its readings empty, never filled with a zero.
        QVERIFY(!sample.throttleEvents);
    }
}

void TestStabilityForm::refusedWhileABenchmarkRuns() {
    StabilityFixture f;
    // The flag is read through the environment's lambda on each Start, so changing it later takes
    // effect without rebuilding the window.
    f.benchmarkRunning = true;
    TStabilityForm form(f.environment());
    form.show();
    QTest::mouseClick(Find<QPushButton>(form, "ButtonStart"), Qt::LeftButton);
    QVERIFY(!form.running());
    QCOMPARE(Text(form, "LabelVerdict"),
             QString("A benchmark is running in the main window. Start the stability test once "
                     "it has finished."));
    // A refused start leaves Start enabled so the user can try again.
    QVERIFY(Find<QPushButton>(form, "ButtonStart")->isEnabled());
    f.benchmarkRunning = false;
    ChooseDuration(form, 1);
    form.ButtonStartClick();
    QVERIFY(form.running());
    form.ButtonStopClick();
    QVERIFY(WaitForEnd(form));
}

void TestStabilityForm::nothingKeptWithTheSwitchOff() {
    StabilityFixture f;
    // With keep off, the history callback returns nullptr, so the run has nowhere to store its
    // result.
    f.keep = false;
    TStabilityForm form(f.environment());
    ChooseDuration(form, 1);
    form.ButtonStartClick();
    QVERIFY(WaitForEnd(form));
    QVERIFY(!Text(form, "LabelVerdict").isEmpty());
    QVERIFY(f.kept().empty());
    // The kept callback is not called when nothing was stored.
    QCOMPARE(f.keptCalls, 0);
}

QTEST_MAIN(TestStabilityForm)
#include "test_stabilityform.moc"
