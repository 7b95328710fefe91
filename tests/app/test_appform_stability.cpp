// The main window's way to the Stability Test window, offscreen: its menu item,
// one window at a time, the test type it opens with, a benchmark and a
// stability test refusing each other, and a test kept in the history when the
// main window closes.
#include "app/appform.h"
#include "assets/appfonts.h"
#include "history/historystore.h"
#include "stability/stabilityform.h"
#include "support/appfixture.h"
#include "support/modaldriver.h"
#include "widgets/chartwidget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <thread>

using namespace zentaro;
using zentaro::app::TAppForm;
using zentaro::stability::TStabilityForm;
using namespace zentaro::testing;

namespace {

constexpr int kDeadlineMs = 20'000;

// The stability test's seams: a scripted clock that each wait of the sampler
// moves on, so a second passes in a millisecond, and small chunks.
app::AppEnvironment QuickStability(const Fixture& f) {
    app::AppEnvironment env = f.environment();
    // The counter is shared by both seams, so each sampler wait moves the clock it reads: a
    // one-second wait sleeps 1 ms and adds 1'000'000'000 ns. It is atomic because the seams may be
    // called from threads other than the test's.
    auto now = std::make_shared<std::atomic<long long>>(0);
    env.testing.stability.clock = [now] { return std::chrono::nanoseconds(now->load()); };
    env.testing.stability.sleepFor = [now](std::chrono::nanoseconds span) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now->fetch_add(span.count());
    };
    env.testing.stability.chunkOperations = 2'000;
    return env;
}

// Triggers the Tools item and returns the window the main form now holds. The result is null if
// the form holds none or if it is not a TStabilityForm.
TStabilityForm* OpenStability(TAppForm& form) {
    form.findChild<QAction*>("StabilityTest1")->trigger();
    return qobject_cast<TStabilityForm*>(form.stabilityWindow());
}

// Picks the duration entry whose data is 0, which the helper's name takes to mean running until
// stopped, and the workers entry at index 1, then starts the test.
void StartUntilStopped(TStabilityForm& window) {
    auto* duration = Find<QComboBox>(window, "ComboDuration");
    duration->setCurrentIndex(duration->findData(0));
    Find<QComboBox>(window, "ComboWorkers")->setCurrentIndex(1);
    window.ButtonStartClick();
}

// Opens the history read-only and returns up to 100 stability tests with an empty filter. A
// missing file gives an empty list, so a run that kept nothing counts as zero.
std::vector<history::StabilityTest> KeptTests(const QString& file) {
    if (!QFileInfo::exists(file))
        return {};
    history::StoreOptions options;
    options.readOnly = true;
    history::HistoryStore store(file.toStdString(), options);
    return store.StabilityTests({}, 100).value;
}

} // namespace

class TestAppFormStability : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void toolsMenuOpensOneWindow();
    void opensWithTheSelectedTestType();
    void benchmarkRefusedWhileATestRuns_data();
    void benchmarkRefusedWhileATestRuns();
    void testRefusedWhileABenchmarkRuns();
    void keptTestShowsInTheOpenHistoryWindow();
    void closingTheProgramKeepsTheTest();
};

void TestAppFormStability::initTestCase() {
    QVERIFY(assets::RegisterTahoma());
    // Without this, closing the Stability Test window or the main form could end the application
    // while the test still runs.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestAppFormStability::init() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // init runs before each test, so clearing TestType keeps a type chosen in one test, such as
    // Branch Prediction, out of the next.
    TestType.clear();
}

void TestAppFormStability::toolsMenuOpensOneWindow() {
    Fixture f;
    TAppForm form(f.environment());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QStringList items;
    for (QAction* a : Find<QMenu>(form, "Tools1")->actions())
        items << a->objectName();
    // The Tools menu holds exactly these two items, in this order.
    QCOMPARE(items, QStringList({"ResultsHistory1", "StabilityTest1"}));
    auto* open = form.findChild<QAction*>("StabilityTest1");
    QCOMPARE(open->text(), QString("&Stability Test..."));
    // No shortcut of another item is taken.
    if (!open->shortcut().isEmpty())
        for (QAction* other : form.findChildren<QAction*>())
            QVERIFY(other == open || other->shortcut() != open->shortcut());

    // The window is created only when the item is first triggered.
    QVERIFY(!form.stabilityWindow());
    QPointer<TStabilityForm> window = OpenStability(form);
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), QString("Stability Test"));
    // A second trigger brings back the same window rather than building another, so the form has
    // one TStabilityForm child.
    open->trigger();
    QCOMPARE(form.stabilityWindow(), window.data());
    QCOMPARE(form.findChildren<TStabilityForm*>().size(), 1);
    window->close();
    // Closing deletes the window, which nulls the QPointer; the form then forgets it and the next
    // trigger builds a fresh one.
    QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);
    QVERIFY(!form.stabilityWindow());
    QVERIFY(OpenStability(form));
}

void TestAppFormStability::opensWithTheSelectedTestType() {
    Fixture f;
    // With 12 processors, the workers combo's default text carries the count.
    f.processors = 12;
    TAppForm form(f.environment());
    // The test type chosen in the main window's menu is the one the new window opens with.
    form.findChild<QAction*>("BranchPredictionandControl1")->trigger();
    TStabilityForm* window = OpenStability(form);
    QVERIFY(window);
    QCOMPARE(Find<QComboBox>(window, "ComboTestType")->currentText(),
             QString("Branch Prediction and Control"));
    QCOMPARE(Find<QComboBox>(window, "ComboWorkers")->currentText(),
             QString("All logical processors (12)"));
}

void TestAppFormStability::benchmarkRefusedWhileATestRuns_data() {
    QTest::addColumn<bool>("multiCore");
    QTest::newRow("Test Single-Core") << false;
    QTest::newRow("Test Multi-Core") << true;
}

// The refusal is one line in a message box; the test goes on, and once it is
// stopped the benchmark runs again.
void TestAppFormStability::benchmarkRefusedWhileATestRuns() {
    QFETCH(bool, multiCore);
    Fixture f;
    TAppForm form(QuickStability(f));
    form.show();
    TStabilityForm* window = OpenStability(form);
    StartUntilStopped(*window);
    QVERIFY(window->running());

    QString said;
    // The driver answers the box the refused click opens, recording its text and accepting it.
    ModalDriver<QMessageBox> driver([&](QMessageBox* box) {
        said = box->text();
        box->accept();
    });
    if (multiCore)
        form.Button2Click();
    else
        form.Button1Click();
    QVERIFY2(driver.ok(), driver.failure());
    QCOMPARE(said, QString("A stability test is running. Stop it before running a benchmark."));
    // The benchmark did not start, and the stability test was left running.
    QVERIFY(!form.running());
    QVERIFY(window->running());

    window->ButtonStopClick();
    // The benchmark may only run again once the test has actually stopped, not just when stop was
    // clicked.
    QVERIFY(QTest::qWaitFor([&] { return !window->running(); }, kDeadlineMs));
    form.Button1Click();
    QVERIFY(WaitForRunEnd(form));
    // Label7 is enabled once the single-core result has come in.
    QVERIFY(Find<QLabel>(form, "Label7")->isEnabled());
}

void TestAppFormStability::testRefusedWhileABenchmarkRuns() {
    Fixture f;
    f.operations = 4'000'000'000'000ULL; // runs until stopped
    TAppForm form(QuickStability(f));
    form.show();
    TStabilityForm* window = OpenStability(form);
    form.Button1Click();
    QVERIFY(form.running());
    StartUntilStopped(*window);
    // The window refuses to start, and its verdict label explains why.
    QVERIFY(!window->running());
    QCOMPARE(Find<QLabel>(window, "LabelVerdict")->text(),
             QString("A benchmark is running in the main window. Start the stability test once "
                     "it has finished."));
    // The benchmark is stopped and waited for so that the form is idle before it is destroyed.
    form.runHandle()->requestStop();
    QVERIFY(WaitForRunEnd(form));
}

// An open History window listing stability tests shows the new one as soon
// as it is kept.
void TestAppFormStability::keptTestShowsInTheOpenHistoryWindow() {
    Fixture f;
    TAppForm form(QuickStability(f));
    form.show();
    form.ResultsHistory1Click();
    QWidget* history = form.historyWindow();
    QVERIFY(history);
    // Index 1 shows the stability tests, whose table starts empty on a fresh fixture.
    Find<QComboBox>(history, "ComboKind")->setCurrentIndex(1);
    auto* table = Find<QTableWidget>(history, "TableStability");
    QCOMPARE(table->rowCount(), 0);

    TStabilityForm* window = OpenStability(form);
    auto* duration = Find<QComboBox>(window, "ComboDuration");
    // Duration data 1 gives a test that ends on its own, quickly under the scripted clock.
    duration->setCurrentIndex(duration->findData(1));
    Find<QComboBox>(window, "ComboWorkers")->setCurrentIndex(1);
    window->ButtonStartClick();
    QVERIFY(QTest::qWaitFor([&] { return !window->running(); }, kDeadlineMs));
    QCOMPARE(KeptTests(f.historyFile()).size(), std::size_t(1));
    // The open table gains the row without any refresh being asked for.
    QCOMPARE(table->rowCount(), 1);
}

// Closing the main window while a test runs stops the test and keeps it (as
// stopped) before the program ends.
void TestAppFormStability::closingTheProgramKeepsTheTest() {
    Fixture f;
    TAppForm form(QuickStability(f));
    form.show();
    TStabilityForm* window = OpenStability(form);
    StartUntilStopped(*window);
    auto* chart = Find<widgets::ChartWidget>(window, "Chart");
    // Waiting for two chart points makes sure the test has sampled before the close interrupts it.
    QVERIFY(QTest::qWaitFor([&] { return chart->series().at(0).points.size() >= 2; }, kDeadlineMs));
    form.close();
    // After the close, the window has either been destroyed or hidden.
    QVERIFY(!form.stabilityWindow() || !form.stabilityWindow()->isVisible());
    const auto kept = KeptTests(f.historyFile());
    QCOMPARE(kept.size(), std::size_t(1));
    QVERIFY(kept[0].stoppedByUser);
    // No type was chosen, and init cleared TestType, so the kept test has the type Default.
    QCOMPARE(kept[0].testType, std::string("Default"));
    QCOMPARE(kept[0].processorName, f.cpuName);
}

QTEST_MAIN(TestAppFormStability)
#include "test_appform_stability.moc"
