// The real main window keeping its runs in the results history, offscreen:
// what is kept, when nothing is, the store's faults beside the result, the
// tooltips of the figures and the readiness warning.
#include "app/appform.h"
#include "assets/appfonts.h"
#include "engine/workloads.h"
#include "history/historyform.h"
#include "history/historystore.h"
#include "share/shareform.h"
#include "support/appfixture.h"
#include "support/fakeonline.h"
#include "support/filetree.h"
#include "support/modaldriver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <sqlite3.h>

using namespace zentaro;
using zentaro::app::TAppForm;
using namespace zentaro::testing;

namespace {

// Everything the history holds, newest first; nothing when there is no file.
std::vector<history::Run> Kept(const QString& file) {
    // With no file the answer is empty at once, so a test that expects nothing kept does not
    // depend on how the store treats a missing file.
    if (!QFileInfo::exists(file))
        return {};
    history::StoreOptions options;
    // The read-back asks for read-only access to the history the window wrote.
    options.readOnly = true;
    history::HistoryStore store(file.toStdString(), options);
    // A limit of 100 is well above the two runs any test here keeps.
    auto answer = store.Runs({}, 100);
    // A failed read only warns and still returns whatever value came back, so the caller's size or
    // field comparison is what fails the test.
    if (!answer.outcome.done)
        qWarning("history not read: %s", answer.outcome.reason.c_str());
    return answer.value;
}

// A wall clock the test moves between runs.
std::shared_ptr<QDateTime> MovableClock(app::AppEnvironment& env, const QDateTime& start) {
    // The clock and the test share one QDateTime: assigning through the returned pointer moves the
    // time every later wall-clock call reports, and the lambda's copy of the pointer keeps it
    // alive as long as the environment does.
    auto now = std::make_shared<QDateTime>(start);
    env.wallClock = [now] {
        return std::chrono::system_clock::time_point(
            std::chrono::milliseconds(now->toMSecsSinceEpoch()));
    };
    return now;
}

QStringList Lines(const QString& text) {
    // Tooltips and the export put one fact per line; an empty text splits into a single empty
    // string, so a size of 1 alone does not prove the text has content.
    return text.split(u'\n');
}

// Button2 starts the multi-core run and Button1 the single-core one; the result is whatever
// WaitForRunEnd reports for that run's end.
bool Run(TAppForm& form, bool multiCore = false) {
    if (multiCore)
        form.Button2Click();
    else
        form.Button1Click();
    return WaitForRunEnd(form);
}

QString ExportText(TAppForm& form) {
    // Sharing opens a new export window; the text is taken from its Memo1 editor, or is empty when
    // there is none, and the window is closed so the next export starts fresh.
    form.ButtonShareClick();
    auto* memo = form.newestExport()->findChild<QPlainTextEdit*>("Memo1");
    const QString text = memo ? memo->toPlainText() : QString();
    form.newestExport()->close();
    return text;
}

} // namespace

class TestAppFormHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void completedRunIsKept_data();
    void completedRunIsKept();
    void switchIsKeptAndOffKeepsNothing();
    void noResultKeepsNothing_data();
    void noResultKeepsNothing();
    void storeFaultBesideTheResult_data();
    void storeFaultBesideTheResult();
    void damagedHistoryToldOnce();
    void tooltipsSayWhatAFigureIs_data();
    void tooltipsSayWhatAFigureIs();
    void changeAgainstThePreviousRunOfItsKind();
    void readinessWarnings_data();
    void readinessWarnings();
    void toolsMenuOpensOneHistoryWindow();
};

void TestAppFormHistory::initTestCase() {
    // The whole case fails if the font cannot be registered; without quit-on-last-window, closing
    // the forms and the history window between steps does not end the event loop.
    QVERIFY(assets::RegisterTahoma());
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestAppFormHistory::init() {
    // The US English locale fixes how figures such as "+25.0 %" and "ops/sec" are written, so the
    // literal comparisons hold on any machine; TestType is cleared before every test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestType.clear();
}

void TestAppFormHistory::completedRunIsKept_data() {
    QTest::addColumn<bool>("multiCore");
    QTest::addColumn<QString>("typeItem");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<int>("length");
    // The multi-core row expects 8 workers, the single-core row 1; each row also picks a different
    // test type and length.
    QTest::newRow("single-core, Default") << false << "Default1"
                                          << "Default" << 3;
    QTest::newRow("multi-core, Integer Arithmetic") << true << "IntegerArithmetic1"
                                                    << "Integer Arithmetic" << 1;
}

// Every field, read back from where the program's own entry puts the history;
// nothing is there before the first run ends.
void TestAppFormHistory::completedRunIsKept() {
    QFETCH(bool, multiCore);
    QFETCH(QString, typeItem);
    QFETCH(QString, typeName);
    QFETCH(int, length);
    Fixture f;
    // The data folder is pointed into the fixture, so the program's own default history path lands
    // under the test directory.
    UserDataHere data(f);
    if (!data.available())
        QSKIP("the system names the data folder without XDG_DATA_HOME");
    // The fake machine tree supplies the kernel release that is expected back as the kernel field.
    QVERIFY(BuildTree(f.machineRoot(), {"proc/sys/kernel/osrelease=6.1.0-28-amd64\\n"}));
    app::AppEnvironment env = f.environment();
    platform::OsFacts os;
    os.productName = "Debian GNU/Linux 12 (bookworm)";
    // A fixed operating system name and machine id make the product name and machine key
    // predictable.
    env.online.os = std::make_shared<FixedOs>(os);
    env.online.machine = std::make_shared<FixedMachine>(
        platform::MachineId{platform::MachineId::Status::Found, "0123456789abcdef"});
    TAppForm form(std::move(env));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // One tick of the clock timer before the run gives the current clock figure the test later
    // expects.
    form.TimerMhzTimer();
    form.findChild<QAction*>(typeItem)->trigger();
    Find<QSpinBox>(form, "SpinEdit1")->setValue(length);
    // The data folder must not exist yet: the history is opened only once a run ends.
    QVERIFY2(!QFileInfo::exists(f.dir.filePath("data/zentaro")), "opened before any run");

    QVERIFY(Run(form, multiCore));
    const std::vector<history::Run> runs = Kept(f.historyFile());
    QCOMPARE(runs.size(), std::size_t(1));
    const history::Run& got = runs[0];
    const int workers = multiCore ? 8 : 1;
    // 4,000,000 operations per worker in the stopwatch's 100 ms.
    QCOMPARE(got.elapsedSeconds, 0.1);
    QCOMPARE(got.operationsPerSecond, 40'000'000.0 * workers);
    // The expected run is built field by field and compared whole, so any field the window fills
    // wrongly fails the comparison; the id is copied because the store assigns it.
    history::Run expected;
    expected.id = got.id;
    // The start is kept in microseconds since the epoch, so the fixture's milliseconds are
    // multiplied by 1000.
    expected.startedUtcUs = f.now.toMSecsSinceEpoch() * 1000;
    expected.source = history::Source::Window;
    expected.testType = typeName.toStdString();
    expected.multiCore = multiCore;
    expected.workers = workers;
    expected.operations = 4'000'000;
    expected.testLength = length;
    expected.elapsedSeconds = got.elapsedSeconds;
    expected.operationsPerSecond = got.operationsPerSecond;
    // The rating is whatever the window shows in LabelPercent, so both sides must agree with what
    // the user saw.
    expected.rating = Text(form, "LabelPercent").toStdString();
    expected.processorName = f.cpuName;
    expected.baseClockMhz = 3600;
    expected.currentClockMhz = 4190;
    expected.operatingSystem = "Debian GNU/Linux 12 (bookworm)";
    expected.kernel = "6.1.0-28-amd64";
    expected.programVersion = form.identity().AppVersion;
    expected.machineKey = history::MachineKeyOf("0123456789abcdef");
    // Two empty strings would compare equal, so rating and version are first required to be
    // non-empty.
    QVERIFY(!expected.rating.empty() && !expected.programVersion.empty());
    QCOMPARE(got, expected);
}

// Off, nothing is written and the tooltips say nothing of a change; the choice
// outlives the window, and on again the next run is kept.
void TestAppFormHistory::switchIsKeptAndOffKeepsNothing() {
    Fixture f;
    // The settings are kept under the fixture, so the switch survives from one window to the next.
    UserSettingsHere settings(f);
    {
        TAppForm form(f.environment());
        auto* keep = form.findChild<QAction*>("KeepResultsHistory1");
        // Keeping is checkable and on by default.
        QVERIFY(keep->isCheckable() && keep->isChecked());
        keep->trigger();
        QVERIFY(!keep->isChecked());
        QVERIFY(Run(form));
        // With keeping off the result still shows, but no file is written and the tooltip has no
        // change line, while the other tooltip lines remain.
        QVERIFY(Find<QLabel>(form, "Label7")->isEnabled());
        QVERIFY(!QFileInfo::exists(f.historyFile()));
        QVERIFY(!Find<QLabel>(form, "Label7")->toolTip().contains("Change:"));
        QVERIFY(Find<QLabel>(form, "Label7")->toolTip().contains("Test type: Default"));
    }
    {
        TAppForm form(f.environment());
        auto* keep = form.findChild<QAction*>("KeepResultsHistory1");
        // Each block destroys its window; a new window reading the choice back proves it was
        // stored and not only held in memory.
        QVERIFY(!keep->isChecked());
        keep->trigger();
        QVERIFY(keep->isChecked());
        QVERIFY(Run(form));
        QCOMPARE(Kept(f.historyFile()).size(), std::size_t(1));
    }
    // The third window sees the switch left on by the second.
    TAppForm form(f.environment());
    QVERIFY(form.findChild<QAction*>("KeepResultsHistory1")->isChecked());
}

void TestAppFormHistory::noResultKeepsNothing_data() {
    QTest::addColumn<bool>("stopped"); // else too short to measure
    QTest::newRow("too short") << false;
    QTest::newRow("stopped") << true;
}

void TestAppFormHistory::noResultKeepsNothing() {
    QFETCH(bool, stopped);
    Fixture f;
    // For the stopped case the fake operation count is removed and the real clock used, so the run
    // takes real time and can be interrupted.
    if (stopped) {
        f.operations.reset();
        f.realClock = true;
    } else {
        // A zero-millisecond span makes the run too short to measure.
        f.stopwatch.spanMs->store(0);
    }
    TAppForm form(f.environment());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (stopped) {
        form.findChild<QAction*>("rigonometric1")->trigger();
        // The largest length keeps the run going long enough for Escape to stop it.
        Find<QSpinBox>(form, "SpinEdit1")->setValue(99999);
        form.Button1Click();
        // Escape is pressed only once a run exists and has made progress, so it stops a run that
        // has started; the wait allows 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(form.runHandle() && form.runHandle()->progress() > 0.0, 30000);
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(WaitForRunEnd(form));
    } else {
        QVERIFY(Run(form));
        QCOMPARE(Text(form, "Label7"), QString("Too short to measure"));
        QVERIFY(Find<QLabel>(form, "Label7")->toolTip().isEmpty());
    }
    // Neither case creates the history file or even the data folder, and the readiness icon stays
    // hidden.
    QVERIFY(!QFileInfo::exists(f.historyFile()));
    QVERIFY(!QFileInfo::exists(f.dir.filePath("data/zentaro")));
    QVERIFY(Find<QLabel>(form, "ImageReadiness")->isHidden());
}

void TestAppFormHistory::storeFaultBesideTheResult_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("read-only folder") << "read-only";
    QTest::newRow("a newer version's history") << "newer";
    QTest::newRow("a folder in the file's place") << "folder";
}

// Whatever the store does, the result shows; the warning icon says why it was
// not kept.
void TestAppFormHistory::storeFaultBesideTheResult() {
    QFETCH(QString, fault);
    Fixture f;
    // The folder is created up front so each fault can be set up inside it.
    const QString folder = QFileInfo(f.historyFile()).path();
    QVERIFY(QDir().mkpath(folder));
    // Owner permissions are restored on every exit, including an early return from a failed check,
    // so the fixture can remove the folder afterwards.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (fault == "read-only") {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // If a file can still be written into the read-only folder, the user ignores permissions
        // and this fault cannot be produced.
        QFile probe(folder + "/probe");
        if (probe.open(QIODevice::WriteOnly))
            QSKIP("this user writes into read-only folders (root)");
    } else if (fault == "newer") {
        // A valid history is created first, then its user_version is raised one above the schema
        // this program knows, so it looks like a newer version's file.
        history::HistoryStore store(f.historyFile().toStdString());
        QVERIFY(store.Open().done);
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(f.historyFile()).constData(), &db), SQLITE_OK);
        const std::string bump =
            "PRAGMA user_version = " + std::to_string(history::HistoryStore::kSchemaVersion + 1);
        const int status = sqlite3_exec(db, bump.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QCOMPARE(status, SQLITE_OK);
    } else {
        // A directory at the file's own path means the store cannot open a file there.
        QVERIFY(QDir().mkpath(f.historyFile()));
    }

    TAppForm form(f.environment());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(Run(form));
    QVERIFY(Find<QLabel>(form, "Label7")->isEnabled());
    QVERIFY(Text(form, "Label7").contains("ops/sec"));
    auto* icon = Find<QLabel>(form, "ImageReadiness");
    QVERIFY(icon->isVisible());
    const QStringList lines = Lines(icon->toolTip());
    // The store fault is the only line, made of the fixed prefix followed by a non-empty reason.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("The result could not be kept: ") &&
                 lines[0].size() > QString("The result could not be kept: ").size(),
             qPrintable(lines[0]));
}

// A damaged file is moved aside, the user told where once, in the product's
// box after the result; the run is kept in a new history.
void TestAppFormHistory::damagedHistoryToldOnce() {
    Fixture f;
    // 8192 bytes of 'x' are not a database, so opening the history finds it damaged.
    const QByteArray damaged(8192, 'x');
    QVERIFY(WriteText(f.historyFile(), damaged));
    app::AppEnvironment env = f.environment();
    const auto now = MovableClock(env, f.now);
    TAppForm form(std::move(env));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QString told;
    bool resultShown = false;
    // The driver records the box text and whether the result was already shown when the box came
    // up, which checks the result appears before the message.
    ModalDriver<QMessageBox> driver([&](QMessageBox* box) {
        told = box->text();
        resultShown = Find<QLabel>(form, "Label7")->isEnabled();
        box->accept();
    });
    QVERIFY(Run(form));
    QVERIFY2(driver.ok(), driver.failure());
    QVERIFY(resultShown);
    const QString prefix = "The results history was damaged: it was moved aside to \"";
    const QString suffix = "\" and a new one was started.";
    QVERIFY2(told.startsWith(prefix) && told.endsWith(suffix), qPrintable(told));
    // The moved-aside path is the text between the fixed prefix and suffix, converted from native
    // separators so it compares with the Qt path.
    const QString aside = QDir::fromNativeSeparators(
        told.mid(prefix.size(), told.size() - prefix.size() - suffix.size()));
    // The moved file sits beside the history under the same name plus ".damaged-" and a further
    // part, and it keeps the damaged bytes unchanged.
    QVERIFY2(aside.startsWith(f.historyFile() + ".damaged-"), qPrintable(aside));
    QFile old(aside);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), damaged);
    QCOMPARE(Kept(f.historyFile()).size(), std::size_t(1));

    // The second driver waits 2 seconds; a box in that time would mean the user was told twice.
    ModalDriver<QMessageBox> again([](QMessageBox* box) { box->accept(); },
                                   std::chrono::milliseconds(2000));
    *now = now->addSecs(60);
    QVERIFY(Run(form));
    QVERIFY2(!again.driven(), "told a second time");
    QCOMPARE(Kept(f.historyFile()).size(), std::size_t(2));
}

void TestAppFormHistory::tooltipsSayWhatAFigureIs_data() {
    QTest::addColumn<bool>("multiCore");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("workers");
    QTest::newRow("single-core") << false << "Label7"
                                 << "Label11" << 1;
    QTest::newRow("multi-core") << true << "Label11"
                                << "Label7" << 8;
}

// Type, length, workers, start and change, on the speed and on the elapsed
// time; marked while another test type is selected.
void TestAppFormHistory::tooltipsSayWhatAFigureIs() {
    QFETCH(bool, multiCore);
    QFETCH(QString, label);
    QFETCH(QString, other);
    QFETCH(int, workers);
    Fixture f;
    TAppForm form(f.environment());
    // Length 2 shows up as the second tooltip line.
    Find<QSpinBox>(form, "SpinEdit1")->setValue(2);
    QVERIFY(Run(form, multiCore));

    const QStringList lines = {"Test type: Default", "Test length: 2",
                               QString("Workers: %1").arg(workers), "Started: 2026-12-10 14:05",
                               "Change: first run of its kind"};
    auto tip = [&](const QString& name) { return Find<QLabel>(form, qPrintable(name))->toolTip(); };
    // The figure for the run's core count and Label6 carry the same tooltip; the figure for the
    // other core count stays empty.
    QCOMPARE(Lines(tip(label)), lines);
    QCOMPARE(Lines(tip("Label6")), lines);
    QVERIFY(tip(other).isEmpty());

    // Selecting another test type puts a mismatch line in front of the same lines, and selecting
    // Default again removes it.
    form.findChild<QAction*>("IntegerArithmetic1")->trigger();
    QCOMPARE(Lines(tip(label)),
             QStringList{"Measured with Default, not the selected Integer Arithmetic"} + lines);
    QCOMPARE(Lines(tip("Label6")).first(),
             QString("Measured with Default, not the selected Integer Arithmetic"));
    form.findChild<QAction*>("Default1")->trigger();
    QCOMPARE(Lines(tip(label)), lines);
}

// Against the newest earlier run of the same type and core count on this
// machine: another kind in between does not count.
void TestAppFormHistory::changeAgainstThePreviousRunOfItsKind() {
    Fixture f;
    app::AppEnvironment env = f.environment();
    const auto now = MovableClock(env, f.now);
    TAppForm form(std::move(env));
    auto change = [&](const char* name) {
        return Lines(Find<QLabel>(form, name)->toolTip()).last();
    };

    QVERIFY(Run(form));
    *now = QDateTime(QDate(2026, 12, 10), QTime(14, 36, 0));
    QVERIFY(Run(form, true));
    QCOMPARE(change("Label11"), QString("Change: first run of its kind"));
    *now = QDateTime(QDate(2026, 12, 10), QTime(15, 0, 0));
    // Worked number: 80 ms against the first run's 100 ms is 100/80 = 1.25 times the speed, so
    // +25.0 %.
    f.stopwatch.spanMs->store(80); // 25 % faster than the 100 ms of the first
    QVERIFY(Run(form));
    QCOMPARE(change("Label7"), QString("Change: +25.0 % against 2026-12-10 14:05"));
    QCOMPARE(change("Label6"), QString("Change: +25.0 % against 2026-12-10 14:05"));
    *now = QDateTime(QDate(2026, 12, 11), QTime(9, 12, 0));
    f.stopwatch.spanMs->store(100);
    QVERIFY(Run(form));
    // The fourth run compares with the third, the newest earlier single-core run, not the first:
    // 80/100 = 0.8, so -20.0 %.
    QCOMPARE(change("Label7"), QString("Change: -20.0 % against 2026-12-10 15:00"));
    // The multi-core figure still says what it said.
    QCOMPARE(change("Label11"), QString("Change: first run of its kind"));
}

void TestAppFormHistory::readinessWarnings_data() {
    QTest::addColumn<QStringList>("before");    // the machine as the window starts
    QTest::addColumn<QStringList>("afterTick"); // written after one tick of TimerMhz
    QTest::addColumn<QStringList>("duringRun"); // written once the run has started
    QTest::addColumn<QString>("warning");
    const QString cpu0 = "sys/devices/system/cpu/cpu0/";
    // Between the two readings the totals rise from 1000 to 2000 ticks while idle rises by only
    // 200, so 800 of 1000 ticks were busy, the 80.0 % the warning expects.
    QTest::newRow("busy processors")
        << QStringList{"proc/stat=cpu  100 0 100 800 0 0 0 0\\n"}
        << QStringList{"proc/stat=cpu  900 0 100 1000 0 0 0 0\\n"} << QStringList{}
        << "Other work keeps the processors busy: 80.0 % of the processor time";
    QTest::newRow("powersave governor")
        << QStringList{cpu0 + "cpufreq/scaling_governor=powersave\\n"} << QStringList{}
        << QStringList{} << "frequency governor is \"powersave\"";
    QTest::newRow("on battery") << QStringList{"sys/class/power_supply/BAT0/type=Battery\\n",
                                               "sys/class/power_supply/BAT0/present=1\\n",
                                               "sys/class/power_supply/BAT0/scope=System\\n",
                                               "sys/class/power_supply/AC/type=Mains\\n",
                                               "sys/class/power_supply/AC/online=0\\n"}
                                << QStringList{} << QStringList{} << "runs on battery";
    QTest::newRow("virtual machine")
        << QStringList{"proc/cpuinfo=processor\t: 0\\nflags\t\t: fpu sse2 hypervisor\\n"}
        << QStringList{} << QStringList{} << "This is a virtual machine";
    // The throttle count rises from 5 to 9 while the run is going, which the warning reports as
    // slowing for heat.
    QTest::newRow("throttled during the run")
        << QStringList{cpu0 + "thermal_throttle/core_throttle_count=5\\n"} << QStringList{}
        << QStringList{cpu0 + "thermal_throttle/core_throttle_count=9\\n"}
        << "slowed itself down for heat";
}

// What the checks find shows beside the share buttons and closes the export;
// a clean run hides it again.
void TestAppFormHistory::readinessWarnings() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, afterTick);
    QFETCH(QStringList, duringRun);
    QFETCH(QString, warning);
    Fixture f;
    QVERIFY(BuildTree(f.machineRoot(), before));
    app::AppEnvironment env = f.environment();
    const auto now = MovableClock(env, f.now);
    TAppForm form(std::move(env));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* icon = Find<QLabel>(form, "ImageReadiness");
    QVERIFY(icon->isHidden());
    // The tick reads the machine as it was at start; the afterTick files are written only after
    // it, so the check sees the change between the tick and the run.
    form.TimerMhzTimer();
    QVERIFY(BuildTree(f.machineRoot(), afterTick));
    form.Button1Click();
    // The files written here are still seen: the run's end is queued and its checks are read after
    // this point.
    QVERIFY(BuildTree(f.machineRoot(), duringRun)); // the run's end is queued: read after this
    QVERIFY(WaitForRunEnd(form));

    QVERIFY(icon->isVisible());
    const QStringList lines = Lines(icon->toolTip());
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(warning), qPrintable(lines[0]));
    // In the free space left of the share buttons, on their row.
    const QRect place = ClientGeometry(form, icon);
    const QRect share = ClientGeometry(form, Find<QWidget>(form, "ButtonShare"));
    // The icon sits left of the share button, on the same row.
    QVERIFY(place.right() < share.left() && place.top() == share.top());
    // The export ends with the warning on its last line, after an empty line, and the stored run
    // keeps the same single warning.
    const QStringList report = Lines(ExportText(form).trimmed());
    QCOMPARE(report.last(), "Warning: " + lines[0]);
    QCOMPARE(report[report.size() - 2], QString());
    QCOMPARE(history::HistoryStore(f.historyFile().toStdString()).Runs({}, 1).value.at(0).warnings,
             std::vector<std::string>{lines[0].toStdString()});

    // With the fake machine removed, another tick and a run a minute later find nothing, so the
    // icon hides again and the export has no warning.
    QVERIFY(QDir(f.machineRoot()).removeRecursively());
    form.TimerMhzTimer();
    *now = now->addSecs(60);
    QVERIFY(Run(form));
    QVERIFY(icon->isHidden());
    QVERIFY(!ExportText(form).contains("Warning:"));
}

// Between Settings and Help; Ctrl+H opens the history window, and again only
// brings it forward.
void TestAppFormHistory::toolsMenuOpensOneHistoryWindow() {
    Fixture f;
    TAppForm form(f.environment());
    form.show();
    // The window is activated first so the Ctrl+H key click reaches it.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    auto items = [&](const char* menu) {
        QStringList texts;
        for (QAction* a : Find<QMenu>(form, menu)->actions())
            texts << (a->isSeparator() ? QString("-") : a->text());
        return texts;
    };
    QCOMPARE(items("Settings1"), QStringList({"&Test Type", "-", "&Keep Results History"}));
    QCOMPARE(items("Tools1"), QStringList({"Results &History...", "&Stability Test..."}));
    auto* open = form.findChild<QAction*>("ResultsHistory1");
    QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    QVERIFY(!open->icon().isNull());

    // No history window exists before the first command; a second trigger returns the same window,
    // and only one THistoryForm child exists.
    QVERIFY(!form.historyWindow());
    QTest::keyClick(&form, Qt::Key_H, Qt::ControlModifier);
    QPointer<QWidget> window = form.historyWindow();
    QVERIFY(window && window->isVisible());
    QVERIFY(qobject_cast<history::THistoryForm*>(window));
    open->trigger();
    QCOMPARE(form.historyWindow(), window.data());
    QCOMPARE(form.findChildren<history::THistoryForm*>().size(), 1);

    // Closed, it goes; the next command opens a new one.
    window->close();
    // The QPointer turns null once the closed window is deleted, and the form then reports no
    // history window.
    QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);
    QVERIFY(!form.historyWindow());
    // After the old window is gone, the command opens a new visible one.
    open->trigger();
    QVERIFY(form.historyWindow() && form.historyWindow()->isVisible());
}

QTEST_MAIN(TestAppFormHistory)
#include "test_appform_history.moc"
