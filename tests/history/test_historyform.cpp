// The history window on real databases in temporary folders, offscreen.
#include "history/exporttext.h"
#include "history/historyform.h"
#include "history/historystore.h"
#include "history/historytablemodel.h"
#include "history/listing.h"
#include "historyfixture.h"
#include "platform/machineidentity.h"
#include "support/find.h"
#include "support/modaldriver.h"
#include "widgets/chartwidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sqlite3.h>

using namespace zentaro;
using history::HistoryTableModel;
using history::Run;
using history::THistoryForm;
using testing::Find;
using testing::FixtureRun;
using testing::kOtherMachine;
using testing::kThisMachine;
using testing::ModalDriver;
using zentaro::SustainedSample;

namespace {

// Time the command-line export in exportLikeTheCommandLine may take before waitForFinished gives
// up and the test fails: 60000 ms, one minute.
constexpr int kCliDeadlineMs = 60000;

// Path of the results database inside a test's temporary folder. init opens the store here, and
// emptyStates and storeFaultInOneLine inspect or replace this same path, so they must agree. The
// export test relies on the command line, given XDG_DATA_HOME set to the folder, finding this
// file.
QString Db(const QTemporaryDir& dir) {
    return dir.path() + "/zentaro/results.sqlite";
}

// This machine on the left of the kind columns, another below: three kinds.
std::vector<Run> FilterFixture() {
    // Eight runs: six of this machine at minutes 0 to 5 and two of the other at minutes 6 and 7.
    // This machine has three Default single-core runs (100, 110, 99), two Default multi-core runs
    // (400, 380) and one Integer Arithmetic single-core run. These give the filter counts 6, 5, 3
    // and 1, and the changes checked in changeColumn.
    return {
        FixtureRun(0, "Default", false, 100),
        FixtureRun(1, "Default", true, 400),
        FixtureRun(2, "Integer Arithmetic", false, 200),
        FixtureRun(3, "Default", false, 110),
        FixtureRun(4, "Default", true, 380),
        FixtureRun(5, "Default", false, 99),
        FixtureRun(6, "Default", false, 150, kOtherMachine),
        FixtureRun(7, "Bitwise Logic", true, 900, kOtherMachine),
    };
}

// A finished stability test of this machine: n samples a second apart, the
// clock known on every sample, the temperature on every other one unless none.
history::StabilityTest FixtureStability(int minute, const std::string& type, int workers,
                                        const std::string& verdict, int n = 600,
                                        bool temperature = true,
                                        const std::string& machine = kThisMachine) {
    // Planned time is always 600 s while elapsed is n, so n below 600 makes a test that ended
    // early. The counts used below are 5, 10, 20, 42 and 90.
    history::StabilityTest test;
    test.startedUtcUs = testing::kDay0 + minute * testing::kMinute;
    test.testType = type;
    test.workers = workers;
    test.plannedSeconds = 600;
    test.elapsedSeconds = n;
    test.chunkOperations = 1000000;
    test.verdictKind = verdict;
    test.verdictText = "Verdict of minute " + std::to_string(minute);
    test.processorName = "Test CPU 3000";
    test.operatingSystem = "Test OS";
    test.programVersion = "1.0";
    test.machineKey = machine;
    for (int i = 0; i < n; ++i) {
        SustainedSample sample;
        sample.elapsedSeconds = i + 1;
        // Speed falls by 0.1 million and clock by 1 MHz each second, so no two samples are alike.
        sample.operationsPerSecond = 400e6 - i * 1e5;
        sample.slowestWorkerPerSecond = sample.fastestWorkerPerSecond = 50e6;
        sample.clockMhz = 3800 - i;
        // Even indices only, so n samples give n/2 temperatures rounded up: 42 gives 21, 20 gives
        // 10, 600 gives 300. These are the third series sizes the chart checks expect.
        if (temperature && i % 2 == 0)
            sample.temperatureCelsius = 60.5;
        test.samples.push_back(sample);
    }
    return test;
}

// Owns one form for the length of a test and reads its widgets by object name. The form is held in
// a QPointer, so if the form deleted itself on close, the destructor deletes null, which does
// nothing.
class Window {
public:
    // The form is made with no parent, so only this wrapper or the form's own close deletes it.
    explicit Window(history::HistoryFormEnvironment env) : form(new THistoryForm(std::move(env))) {}
    ~Window() { delete form.data(); }
    THistoryForm* operator->() const { return form; }

    QTableView* table() const { return Find<QTableView>(form, "TableRuns"); }
    QTableWidget* stability() const { return Find<QTableWidget>(form, "TableStability"); }
    // Index 0 shows the runs table and index 1 the stability tests, as the tests below use it.
    void show(int kind) const { Find<QComboBox>(form, "ComboKind")->setCurrentIndex(kind); }
    // The points of each of the chart's series.
    std::vector<std::size_t> chart() const {
        std::vector<std::size_t> sizes;
        for (const auto& series : Find<widgets::ChartWidget>(form, "Chart")->series())
            sizes.push_back(series.points.size());
        return sizes;
    }
    QString stabilityCell(int row, int column) const {
        const QTableWidgetItem* item = stability()->item(row, column);
        return item ? item->text() : QString("<none>");
    }
    QAbstractItemModel* model() const { return table()->model(); }
    QString label(const char* name) const { return Find<QLabel>(form, name)->text(); }
    // Total points over all series. In the runs view, the filter tests expect one point per listed
    // row.
    std::size_t points() const {
        std::size_t n = 0;
        for (const auto& series : Find<widgets::ChartWidget>(form, "Chart")->series())
            n += series.points.size();
        return n;
    }
    // The series and index where the point at x (seconds) is drawn.
    std::pair<int, int> drawn(double x) const {
        const auto& all = Find<widgets::ChartWidget>(form, "Chart")->series();
        for (std::size_t s = 0; s < all.size(); ++s)
            for (std::size_t i = 0; i < all[s].points.size(); ++i)
                if (all[s].points[i].x == x)
                    return {static_cast<int>(s), static_cast<int>(i)};
        return {-1, -1};
    }
    // Reads through the model, not the view, so it works on hidden or unscrolled rows.
    QString cell(int row, int column, int role = Qt::DisplayRole) const {
        return model()->data(model()->index(row, column), role).toString();
    }
    // From the tests, type index 0 is every type, cores 0/1/2 is all, single-core or multi-core,
    // and machines 0/1 is this machine or all machines.
    void filter(int type, int cores, int machines) const {
        Find<QComboBox>(form, "ComboTestType")->setCurrentIndex(type);
        Find<QComboBox>(form, "ComboCores")->setCurrentIndex(cores);
        Find<QComboBox>(form, "ComboMachines")->setCurrentIndex(machines);
    }
    // Clears first, so the listed rows become the whole selection. Select with Rows then adds each
    // full row, as a ctrl-click would, which is what the two-row difference and delete checks
    // need.
    void select(std::initializer_list<int> rows) const {
        table()->clearSelection();
        for (int row : rows)
            table()->selectionModel()->select(
                model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The QPointer becomes null when the form is destroyed; windowBasics waits on that.
    QPointer<THistoryForm> form;
};

} // namespace

// Qt Test calls init before and cleanup after every test function and every data row, so each case
// gets a fresh folder and store.
class TestHistoryForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowBasics();
    void filters_data();
    void filters();
    void changeColumn();
    void difference_data();
    void difference();
    void deleteAsks_data();
    void deleteAsks();
    void exportLikeTheCommandLine_data();
    void exportLikeTheCommandLine();
    void exportFailureShown();
    void emptyStates();
    void storeFaultInOneLine();
    void reloadKeepsFilters();
    void newerVersionIsReadOnly();
    void hundredThousandRuns();
    void stabilityTestsAndTheirCharts();
    void stabilityDeleteAsks_data();
    void stabilityDeleteAsks();
    void stabilityEmptyStates();

private:
    // The store is shared with the form, so what a test records through store_ is what the form
    // reads on Reload. Tests add the save dialog, view, product name and version to the result as
    // needed.
    history::HistoryFormEnvironment Env(const std::string& machineKey = kThisMachine) const {
        history::HistoryFormEnvironment env;
        env.store = store_;
        env.machineKey = machineKey;
        return env;
    }
    // Each test is recorded separately. A refused one fails the test with the store's reason as
    // the message.
    void KeepStability(const std::vector<history::StabilityTest>& tests) {
        for (const auto& test : tests) {
            const auto answer = store_->RecordStability(test);
            QVERIFY2(answer.outcome.done, answer.outcome.reason.c_str());
        }
    }
    // Imports all runs in one call and fails the test with the store's reason if the import is
    // refused.
    void Keep(const std::vector<Run>& runs) {
        const auto answer = store_->Import(runs);
        QVERIFY2(answer.outcome.done, answer.outcome.reason.c_str());
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::shared_ptr<history::HistoryStore> store_;
};

// emptyStates relies on neither making the store nor opening an empty window creating the database
// file.
void TestHistoryForm::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    store_ = std::make_shared<history::HistoryStore>(Db(*dir_).toStdString());
}

// The store is released before the folder, so the database is closed before its folder is removed.
void TestHistoryForm::cleanup() {
    store_.reset();
    dir_.reset();
}

// Escape on the table closes the window. WA_DeleteOnClose then deletes it, which the QPointer
// shows by becoming null. The Window destructor afterwards deletes null.
void TestHistoryForm::windowBasics() {
    Keep(FilterFixture());
    Window w(Env());
    QCOMPARE(w->windowTitle(), QString("Results History"));
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(w->size(), QSize(900, 600));
    w->show();
    w->activateWindow();
    // The key is sent only once the window is active, so it reaches the form's key handling.
    QVERIFY(QTest::qWaitForWindowActive(w.form));
    QTest::keyClick(w.table(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(w.form.isNull(), 5000); // closed and deleted
}

// Type index 1 is Default, 2 Integer Arithmetic and 6 Bitwise Logic, as the rows below pair them.
// A row's series names drop the kind once one type is chosen.
void TestHistoryForm::filters_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("machines");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("onlyType"); // every row's test type, when one
    // The chart's series, oldest kind first: each kind a line of its own.
    QTest::addColumn<QStringList>("series");
    const QString single = "Single-core", multi = "Multi-core";
    // This machine, with no filter, gives 6 rows. Adding the other machine's Default single-core
    // run at 150 adds no series, since that series already exists, while Bitwise multi-core adds a
    // fourth.
    QTest::newRow("this machine") << 0 << 0 << 0 << 6 << QString()
                                  << QStringList{"Default, " + single, "Default, " + multi,
                                                 "Integer Arithmetic, " + single};
    QTest::newRow("all machines") << 0 << 0 << 1 << 8 << QString()
                                  << QStringList{"Default, " + single, "Default, " + multi,
                                                 "Integer Arithmetic, " + single,
                                                 "Bitwise Logic, " + multi};
    QTest::newRow("default") << 1 << 0 << 0 << 5 << "Default" << QStringList{single, multi};
    QTest::newRow("default, single-core") << 1 << 1 << 0 << 3 << "Default" << QStringList{single};
    // Multi-core Default on all machines is minutes 1 and 4 only, because the other machine's
    // Default run is single-core.
    QTest::newRow("default, multi-core, all")
        << 1 << 2 << 1 << 2 << "Default" << QStringList{multi};
    QTest::newRow("integer") << 2 << 0 << 1 << 1 << "Integer Arithmetic" << QStringList{single};
    QTest::newRow("bitwise, all machines")
        << 6 << 2 << 1 << 1 << "Bitwise Logic" << QStringList{multi};
}

// One chart point per row, checked through points(), ties the chart to the same filtered runs as
// the table.
void TestHistoryForm::filters() {
    QFETCH(int, type);
    QFETCH(int, cores);
    QFETCH(int, machines);
    QFETCH(int, rows);
    QFETCH(QString, onlyType);
    QFETCH(QStringList, series);
    Keep(FilterFixture());
    Window w(Env());
    w.filter(type, cores, machines);
    QCOMPARE(w.model()->rowCount(), rows);
    QCOMPARE(w.points(), static_cast<std::size_t>(rows));
    QStringList drawn;
    for (const auto& one : Find<widgets::ChartWidget>(w.form, "Chart")->series())
        drawn << one.name;
    QCOMPARE(drawn, series);
    // Singular only for exactly one run; 0 runs uses the plural, as emptyStates checks.
    QCOMPARE(w.label("LabelCount"), rows == 1 ? QString("1 run") : QString("%1 runs").arg(rows));
    // The machine column only when the runs of every machine are shown.
    QCOMPARE(w.model()->columnCount(), machines == 1 ? 9 : 8);
    for (int row = 0; row < rows; ++row) {
        if (!onlyType.isEmpty())
            QCOMPARE(w.cell(row, HistoryTableModel::TestTypeColumn), onlyType);
        if (cores > 0)
            QCOMPARE(w.cell(row, HistoryTableModel::CoresColumn),
                     cores == 1 ? QString("Single-core") : QString("Multi-core, 8 threads"));
    }
    // With every machine and type shown, row 0 is the minute 7 run, which belongs to the other
    // machine.
    if (machines == 1 && type == 0) // the newest run is the other machine's
        QCOMPARE(w.cell(0, HistoryTableModel::MachineColumn), QString("Other CPU 9"));
}

// Each change is against the previous run of the same kind and core mode. For 99 against 110: (99
// - 110) / 110 = -10.0 %. A kind's oldest run shows "first" with no foreground colour.
void TestHistoryForm::changeColumn() {
    Keep(FilterFixture());
    Window w(Env());
    // Newest first: Default single 99 (against 110), multi 380 (against 400),
    // Default single 110 (against 100), Integer first, multi first, single first.
    const QStringList expected{"-10.0 %", "-5.0 %", "+10.0 %", "first", "first", "first"};
    QCOMPARE(w.model()->rowCount(), static_cast<int>(expected.size()));
    for (int row = 0; row < expected.size(); ++row) {
        QCOMPARE(w.cell(row, HistoryTableModel::ChangeColumn), expected[row]);
        const QVariant colour = w.model()->data(
            w.model()->index(row, HistoryTableModel::ChangeColumn), Qt::ForegroundRole);
        if (expected[row].startsWith('+'))
            QCOMPARE(colour.value<QColor>(), HistoryTableModel::FasterColour());
        else if (expected[row].startsWith('-'))
            QCOMPARE(colour.value<QColor>(), HistoryTableModel::SlowerColour());
        else
            QVERIFY(!colour.isValid());
    }
    // Row 0 is the minute 5 run, whose speed of 99 is shown with two decimals.
    QCOMPARE(w.cell(0, HistoryTableModel::SpeedColumn), QString("99.00 million ops/sec"));
    // True when the column's alignment includes right; speed, change and elapsed are numbers, text
    // is not.
    const auto right = [&](int column) {
        return w.model()
                   ->data(w.model()->index(0, column), Qt::TextAlignmentRole)
                   .value<Qt::Alignment>() &
               Qt::AlignRight;
    };
    QVERIFY(right(HistoryTableModel::SpeedColumn) && right(HistoryTableModel::ChangeColumn) &&
            right(HistoryTableModel::ElapsedColumn));
    QVERIFY(!right(HistoryTableModel::TestTypeColumn));
    // The expected date comes from the same LocalTimeText as the model, so the check holds in any
    // time zone.
    QCOMPARE(w.cell(0, HistoryTableModel::DateColumn),
             history::LocalTimeText(FixtureRun(5, "Default", false, 99).startedUtcUs));
}

// For slower, (100.04 - 110) / 110 = -9.05 %, shown as 9.1 %. For as fast, 100.04 against 100 is
// +0.04 % and is reported as as fast.
void TestHistoryForm::difference_data() {
    QTest::addColumn<int>("rowA");
    QTest::addColumn<int>("rowB");
    QTest::addColumn<QString>("expected"); // %1 the later run's time, %2 the earlier's
    // Rows newest first: 0 = minute 5 (100.04), 2 = minute 3 (110), 5 = minute 0 (100).
    QTest::newRow("slower") << 0 << 2 << "Run of %1 is 9.1 % slower than the run of %2.";
    QTest::newRow("faster, chosen oldest first")
        << 5 << 2 << "Run of %1 is 10.0 % faster than the run of %2.";
    QTest::newRow("as fast") << 0 << 5 << "Run of %1 is as fast as the run of %2.";
}

void TestHistoryForm::difference() {
    QFETCH(int, rowA);
    QFETCH(int, rowB);
    QFETCH(QString, expected);
    const std::vector<Run> runs{FixtureRun(0, "Default", false, 100),
                                FixtureRun(1, "Default", true, 400),
                                FixtureRun(2, "Integer Arithmetic", false, 200),
                                FixtureRun(3, "Default", false, 110),
                                FixtureRun(4, "Default", true, 380),
                                FixtureRun(5, "Default", false, 100.04)};
    Keep(runs);
    Window w(Env());
    // The minute of each row, since rows are listed newest first.
    const int minutes[] = {5, 4, 3, 2, 1, 0};
    // A smaller row is newer, so the message names the later run first whichever row was selected
    // first.
    const int later = std::min(rowA, rowB), earlier = std::max(rowA, rowB);
    w.select({rowA});
    QCOMPARE(w.label("LabelDifference"), QString("Select two runs to compare their speeds."));
    w.select({rowA, rowB});
    QCOMPARE(
        w.label("LabelDifference"),
        expected.arg(history::LocalTimeText(testing::kDay0 + minutes[later] * testing::kMinute),
                     history::LocalTimeText(testing::kDay0 + minutes[earlier] * testing::kMinute)));
    // Three selected rows, like one, give the prompt rather than a comparison.
    w.select({0, 1, 2});
    QCOMPARE(w.label("LabelDifference"), QString("Select two runs to compare their speeds."));
}

void TestHistoryForm::deleteAsks_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("yes deletes") << "Yes" << 4;
    QTest::newRow("no keeps") << "No" << 6;
}

void TestHistoryForm::deleteAsks() {
    QFETCH(QString, answer);
    QFETCH(int, rowsAfter);
    Keep(FilterFixture());
    Window w(Env());
    // No selection on opening, so delete starts disabled.
    auto* button = Find<QPushButton>(w.form, "ButtonDelete");
    QVERIFY(!button->isEnabled()); // nothing chosen yet
    // Run id of row 1, which sits between the two rows deleted below and becomes row 0 after a
    // yes.
    const qint64 keptId =
        w.model()->data(w.model()->index(1, 0), HistoryTableModel::RunIdRole).toLongLong();
    w.select({0, 2});
    QVERIFY(button->isEnabled());
    QString question;
    // Handles the message box the click opens: keeps its question and presses the button whose
    // object name is the answer.
    ModalDriver<QMessageBox> driver([&](QMessageBox* box) {
        question = box->text();
        box->findChild<QPushButton*>(answer)->click();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY2(driver.ok(), driver.failure());
    QCOMPARE(question, QString("Delete the 2 selected runs from the results history?"));
    QCOMPARE(w.model()->rowCount(), rowsAfter);
    // Counts this machine's runs in the store itself, so a yes must reach the database and a no
    // must leave it untouched.
    QCOMPARE(store_->Count({{}, {}, std::string(kThisMachine)}).value,
             static_cast<std::int64_t>(rowsAfter));
    QCOMPARE(w.points(), static_cast<std::size_t>(rowsAfter));
    if (answer == "Yes") // the row between the two deleted ones is now the first
        QCOMPARE(w.model()->data(w.model()->index(0, 0), HistoryTableModel::RunIdRole).toLongLong(),
                 keptId);
}

// written is the file expected on disk. An extension in the typed name is kept in any case;
// without one, the chosen filter's extension is added.
void TestHistoryForm::exportLikeTheCommandLine_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("jsonChosen"); // the file type chosen in the dialog
    QTest::addColumn<QString>("written");
    QTest::newRow("csv") << "runs.csv" << false << "runs.csv";
    QTest::newRow("the name's extension wins") << "runs.JSON" << false << "runs.JSON";
    QTest::newRow("json by the chosen type") << "runs" << true << "runs.json";
    QTest::newRow("csv by the chosen type") << "runs" << false << "runs.csv";
}

void TestHistoryForm::exportLikeTheCommandLine() {
    QFETCH(QString, name);
    QFETCH(bool, jsonChosen);
    QFETCH(QString, written);
    // This machine as the command line knows it, so "this_machine" agrees.
    const std::string key = history::MachineKey(*platform::CreateMachineIdentity());
    std::vector<Run> runs = FilterFixture();
    for (Run& run : runs)
        if (run.machineKey == kThisMachine)
            run.machineKey = key;
    runs[2].processorName = "=SUM(1), \"quoted\"\nCPU"; // what CSV must quote and defuse
    runs[3].warnings = {"Busy processors", "On battery"};
    Keep(runs);
    // The format follows the file actually written, so "runs.JSON" typed with the CSV filter
    // chosen is still a JSON export.
    const bool json = written.endsWith(".json", Qt::CaseInsensitive);

#ifdef Q_OS_WIN
    // There the command line keeps its history where the shell names, which no
    // test can point elsewhere; what it writes is the history library's export,
    // so the window must write exactly that (the Linux run starts the program).
    const auto listed = history::ListRuns(*store_, {}, 0);
    QVERIFY2(listed.outcome.done, listed.outcome.reason.c_str());
    const QByteArray expected =
        QByteArray::fromStdString(json ? history::JsonExport(listed.value, key, "Zentaro", "1.0")
                                       : history::CsvExport(listed.value, key));
#else
    // The command line gets XDG_DATA_HOME set to the temporary folder, so it exports the database
    // this test filled.
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dir_->path());
    cli.setProcessEnvironment(environment);
    const QString cliFile = dir_->path() + (json ? "/cli.json" : "/cli.csv");
    cli.start(QStringLiteral(ZENTARO_BIN_DIR "/zentaro-cli"), {"--history-export", cliFile});
    // False on timeout or when the program cannot start, either of which fails here.
    QVERIFY(cli.waitForFinished(kCliDeadlineMs));
    QCOMPARE(cli.exitCode(), 0);
    QFile cliOut(cliFile);
    QVERIFY(cliOut.open(QIODevice::ReadOnly));
    const QByteArray expected = cliOut.readAll();
#endif

    history::HistoryFormEnvironment env = Env(key);
    // The window's bytes can equal the command line's only if both write the same product and
    // version fields.
    if (json) { // the same maker's name and version as the command line's
        const QJsonObject root = QJsonDocument::fromJson(expected).object();
        env.productName = root["product"].toString().toStdString();
        env.programVersion = root["version"].toString().toStdString();
    }
    QStringList offered;
    // Stands in for the save dialog. It records the offered filters, reports filter 1 (JSON) or 0
    // (CSV) as chosen, and returns the typed name in the temporary folder.
    env.chooseSaveFile = [&](QWidget*, const QString&, const QStringList& filters,
                             QString& chosen) {
        offered = filters;
        chosen = filters.value(jsonChosen ? 1 : 0);
        return dir_->path() + "/" + name;
    };
    Window w(env);
    w.filter(0, 0, 1); // every run, as the command line exports them
    QTest::mouseClick(Find<QPushButton>(w.form, "ButtonExport"), Qt::LeftButton);
    QCOMPARE(offered, QStringList({"CSV files (*.csv)", "JSON files (*.json)"}));
    QFile file(dir_->path() + "/" + written);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes, expected);
    if (json) {
        const QJsonArray history = QJsonDocument::fromJson(bytes).object()["history"].toArray();
        QCOMPARE(history.size(), qsizetype{8});
        QVERIFY(history[0].toObject()["change"].isNull()); // the other machine's first
        // The change is a fraction, not a percent: (99 - 110) / 110 = -0.1.
        QVERIFY(qFuzzyCompare(history[2].toObject()["change"].toDouble(), (99.0 - 110) / 110));
    } else {
        // Eight runs plus a header give nine CRLF line ends. The LF inside the processor name is
        // not counted.
        QCOMPARE(bytes.count("\r\n"), qsizetype{8 + 1}); // lines within a field end in LF alone
        // The field is quoted, its quotes are doubled, and an apostrophe goes before the leading
        // equals sign.
        QVERIFY(bytes.contains("\"'=SUM(1), \"\"quoted\"\"\nCPU\""));
    }
}

// The chosen file name is an existing folder, so writing fails and the window must say so in a
// message box.
void TestHistoryForm::exportFailureShown() {
    Keep(FilterFixture());
    history::HistoryFormEnvironment env = Env();
    const QString target = dir_->path() + "/a-folder.csv";
    QVERIFY(QDir().mkpath(target));
    env.chooseSaveFile = [&](QWidget*, const QString&, const QStringList&, QString&) {
        return target;
    };
    Window w(env);
    QString message;
    ModalDriver<QMessageBox> driver([&](QMessageBox* box) {
        message = box->text();
        box->findChild<QPushButton*>("OK")->click();
    });
    QTest::mouseClick(Find<QPushButton>(w.form, "ButtonExport"), Qt::LeftButton);
    QVERIFY2(driver.ok(), driver.failure());
    // More than 60 characters beyond the path means a reason follows the fixed opening.
    QVERIFY2(message.startsWith("The results history could not be exported to \"" +
                                QDir::toNativeSeparators(target) + "\".\n\n") &&
                 message.size() > target.size() + 60,
             qPrintable(message));
    // The folder survives, and no file is left in the temporary folder's top level. The database
    // lives in its own subfolder, and QDir::Files lists files only.
    QVERIFY(QFileInfo(target).isDir());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

void TestHistoryForm::emptyStates() {
    {
        Window w(Env());
        QVERIFY(w.label("LabelEmpty").startsWith("No results yet. Click \"Test Single-Core\""));
        QVERIFY(!Find<QLabel>(w.form, "LabelEmpty")->isHidden());
        // Either the table or the widget holding it may be the one hidden.
        QVERIFY(w.table()->isHidden() || w.table()->parentWidget()->isHidden());
        QVERIFY(!Find<QPushButton>(w.form, "ButtonExport")->isEnabled());
        QVERIFY(!QFileInfo::exists(Db(*dir_))); // nothing made just to show nothing
    }
    Keep({FixtureRun(0, "Default", false, 100)});
    Window w(Env());
    QVERIFY(Find<QLabel>(w.form, "LabelEmpty")->isHidden());
    QVERIFY(!w.table()->isHidden() && !w.table()->parentWidget()->isHidden());
    // A type filter that the only kept run, a Default one, does not match.
    w.filter(2, 0, 0);
    QCOMPARE(w.label("LabelEmpty"), QString("No kept run matches the chosen filters."));
    QVERIFY(!Find<QLabel>(w.form, "LabelEmpty")->isHidden());
    QCOMPARE(w.label("LabelCount"), QString("0 runs"));
    // No points at all, not a stale chart from before the filter.
    QCOMPARE(w.points(), std::size_t{0});
}

// A folder at the database path makes reading fail. The status must stay on one line and the
// export be disabled.
void TestHistoryForm::storeFaultInOneLine() {
    QVERIFY(QDir().mkpath(Db(*dir_))); // a folder where the file belongs
    Window w(Env());
    const QString status = w.label("LabelStatus");
    QVERIFY2(status.startsWith("The results history could not be read: ") &&
                 status.contains("is a folder") && !status.contains('\n'),
             qPrintable(status));
    QVERIFY(!Find<QLabel>(w.form, "LabelStatus")->isHidden());
    QCOMPARE(w.model()->rowCount(), 0);
    QVERIFY(!Find<QPushButton>(w.form, "ButtonExport")->isEnabled());

    // A damaged file is moved aside, and the window says where.
    QVERIFY(QDir(Db(*dir_)).removeRecursively());
    QFile junk(Db(*dir_));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' replace the folder with a file that is not a database, which Reload should
    // move aside.
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    w->Reload();
    QVERIFY2(w.label("LabelStatus").contains("was moved aside to"),
             qPrintable(w.label("LabelStatus")));
}

// Default single-core on this machine is 3 runs. The two recorded runs add one single-core run at
// 120, making 4; the multi-core one does not match.
void TestHistoryForm::reloadKeepsFilters() {
    Keep(FilterFixture());
    Window w(Env());
    w.filter(1, 1, 0);
    QCOMPARE(w.model()->rowCount(), 3);
    QVERIFY(store_->Record(FixtureRun(10, "Default", false, 120)).outcome.done);
    QVERIFY(store_->Record(FixtureRun(11, "Default", true, 120)).outcome.done);
    w->Reload();
    QCOMPARE(Find<QComboBox>(w.form, "ComboTestType")->currentIndex(), 1);
    QCOMPARE(Find<QComboBox>(w.form, "ComboCores")->currentIndex(), 1);
    QCOMPARE(w.model()->rowCount(), 4);
    QCOMPARE(w.points(), std::size_t{4});
    // (120 - 99) / 99 = +21.2 %, against the newest earlier Default single-core run.
    QCOMPARE(w.cell(0, HistoryTableModel::ChangeColumn), QString("+21.2 %")); // 120 against 99
}

void TestHistoryForm::newerVersionIsReadOnly() {
    Keep(FilterFixture());
    KeepStability({FixtureStability(20, "Default", 8, "stable", 5)});
    // The store is closed so that sqlite3 can set a user_version one above the schema this build
    // knows, before the store is opened again.
    store_.reset(); // closed, so that the file can be made a newer version's
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(Db(*dir_).toUtf8().constData(), &db), SQLITE_OK);
    const std::string pragma =
        "PRAGMA user_version = " + std::to_string(history::HistoryStore::kSchemaVersion + 1);
    QCOMPARE(sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    store_ = std::make_shared<history::HistoryStore>(Db(*dir_).toStdString());

    Window w(Env());
    QCOMPARE(w.model()->rowCount(), 6); // read as ever
    w.select({0});
    auto* button = Find<QPushButton>(w.form, "ButtonDelete");
    QVERIFY(!button->isEnabled());
    // Delete stays disabled with a tooltip saying why, even with a row selected, while export is
    // still allowed.
    QVERIFY(button->toolTip().contains("newer version"));
    QVERIFY(Find<QPushButton>(w.form, "ButtonExport")->isEnabled());

    // Its stability tests are read, and not deleted either.
    w.show(1);
    QCOMPARE(w.stability()->rowCount(), 1);
    // Showing the stability tests chooses one at once, so a selection exists and delete is still
    // disabled.
    QVERIFY(!w.stability()->selectionModel()->selectedRows().isEmpty());
    QVERIFY(!button->isEnabled());
    QVERIFY(button->toolTip().contains("newer version"));
}

// The model lists one page of kPageSize rows at first, while the count label (with locale
// grouping) and the chart cover all 100000 runs.
void TestHistoryForm::hundredThousandRuns() {
    constexpr int kRuns = 100000;
    Keep(testing::ManyRuns(kRuns));
    Window w(Env());
    QCOMPARE(w.model()->rowCount(), HistoryTableModel::kPageSize);
    QCOMPARE(w.label("LabelCount"), QString("%1 runs").arg(QLocale().toString(kRuns)));
    QCOMPARE(w.points(), std::size_t{kRuns});
    QVERIFY(w.model()->canFetchMore({}));

    // Scrolling to the bottom asks for the next page, as a user's would.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form));
    w.table()->scrollToBottom();
    // Scrolling makes the view ask the model for more, so at least a second page must arrive
    // within 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(w.model()->rowCount() >= 2 * HistoryTableModel::kPageSize, 5000);

    // A click on the chart's fifth oldest point chooses its row, far below.
    const auto [series, index] =
        w.drawn(static_cast<double>(testing::kDay0 + 4 * testing::kMinute) / 1e6);
    QVERIFY(series > 0); // runs of other kinds came before it
    emit Find<widgets::ChartWidget>(w.form, "Chart")->pointChosen(series, index);
    const QModelIndexList chosen = w.table()->selectionModel()->selectedRows();
    QCOMPARE(chosen.size(), 1);
    // Rows are newest first, so the fifth oldest of 100000 is row 99995. Choosing its point must
    // fetch pages until that row exists, and then select it.
    QCOMPARE(chosen.front().row(), kRuns - 5);
    QVERIFY(w.model()->rowCount() > kRuns - 5);
    QCOMPARE(w.cell(kRuns - 5, HistoryTableModel::DateColumn),
             history::LocalTimeText(testing::kDay0 + 4 * testing::kMinute));
}

// The stability tests listed with the same filters, the chosen one's samples
// in the chart (speed; clock and temperature where known), and back to the runs.
void TestHistoryForm::stabilityTestsAndTheirCharts() {
    Keep(FilterFixture());
    KeepStability({FixtureStability(10, "Default", 8, "stable", 600),
                   FixtureStability(20, "Bitwise Logic", 1, "slows-down", 90, false),
                   FixtureStability(30, "Default", 8, "unstable", 5, true, kOtherMachine)});
    history::StabilityTest stopped = FixtureStability(40, "Default", 1, "too-short", 42);
    stopped.stoppedByUser = true;
    KeepStability({stopped});

    Window w(Env());
    QVERIFY(w.stability()->isHidden());
    // Default single-core, Default multi-core and Integer Arithmetic single-core.
    QCOMPARE(w.chart().size(), std::size_t{3}); // the runs' speeds, a line per kind
    w.show(1);
    QVERIFY(w.table()->isHidden());
    QVERIFY(!w.stability()->isHidden());
    QCOMPARE(w.label("LabelCount"), QString("3 stability tests")); // this machine's
    QCOMPARE(w.stability()->rowCount(), 3);
    const QStringList newest{w.stabilityCell(0, 1), w.stabilityCell(0, 2), w.stabilityCell(0, 3),
                             w.stabilityCell(0, 4)};
    // Minute 40 is newest: one worker, 42 s stopped by the user, verdict too short.
    QCOMPARE(newest, (QStringList{"Default", "1", "42 s (stopped)", "Too short"}));
    QCOMPARE(w.stabilityCell(1, 3), QString("1 min 30 s"));
    QCOMPARE(w.stabilityCell(1, 4), QString("Slows down"));
    QCOMPARE(w.stabilityCell(2, 3), QString("10 min 00 s"));
    QCOMPARE(w.stabilityCell(2, 4), QString("Stable"));
    QVERIFY(!Find<QPushButton>(w.form, "ButtonExport")->isEnabled());

    // The newest is chosen at once: speed, clock, and the temperature of every other second.
    QCOMPARE(w.chart(), (std::vector<std::size_t>{42, 42, 21}));
    QCOMPARE(w.label("LabelDifference"), QString("Verdict of minute 40"));
    w.stability()->selectRow(1); // no temperature at all: no such series
    QCOMPARE(w.chart(), (std::vector<std::size_t>{90, 90}));
    QCOMPARE(w.label("LabelDifference"), QString("Verdict of minute 20"));
    auto* chart = Find<widgets::ChartWidget>(w.form, "Chart");
    // Series 1 is the clock and index 89 its last point, at 90 s, shown as "1 min 30 s". No
    // temperature series exists, so there are three lines.
    chart->setMarked(1, 89);
    const QStringList described = chart->shownText().split('\n');
    QCOMPARE(described.size(), 3); // elapsed, speed, clock: no temperature line
    QCOMPARE(described.front(), QString("1 min 30 s"));
    QVERIFY2(described.back().endsWith(" MHz"), qPrintable(described.back()));

    // The filters apply; more than one worker is multi-core.
    w.filter(0, 2, 1);
    QCOMPARE(w.stability()->rowCount(), 2);
    QCOMPARE(w.stabilityCell(0, 4), QString("Unstable"));
    w.filter(0, 0, 0);
    w.stability()->selectRow(2);
    w->Reload(); // as after a kept test: the chosen one stays chosen
    QCOMPARE(w.stability()->currentRow(), 2);
    // Row 2 is the minute 10 test with 600 samples: 600 speed, 600 clock, 300 temperature.
    QCOMPARE(w.chart(), (std::vector<std::size_t>{600, 600, 300}));

    w.show(0);
    QVERIFY(!w.table()->isHidden());
    QVERIFY(w.stability()->isHidden());
    QCOMPARE(w.model()->rowCount(), 6);
    // Same order as the filter series: three Default single-core, two Default multi-core, one
    // Integer Arithmetic.
    QCOMPARE(w.chart(), (std::vector<std::size_t>{3, 2, 1})); // a line per kind of run
    QVERIFY(Find<QPushButton>(w.form, "ButtonExport")->isEnabled());

    // Opened on the stability tests, as the Stability Test window may ask.
    history::HistoryFormEnvironment env = Env();
    // The form opens straight on the stability view without any combo change.
    env.view = history::HistoryView::StabilityTests;
    Window opened(std::move(env));
    QCOMPARE(opened.stability()->rowCount(), 3);
    QVERIFY(opened.table()->isHidden());
}

void TestHistoryForm::stabilityDeleteAsks_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("rowsAfter");
    // Three tests; deleting two leaves one.
    QTest::newRow("yes deletes") << "Yes" << 1;
    QTest::newRow("no keeps") << "No" << 3;
}

void TestHistoryForm::stabilityDeleteAsks() {
    QFETCH(QString, answer);
    QFETCH(int, rowsAfter);
    Keep(FilterFixture());
    KeepStability({FixtureStability(10, "Default", 8, "stable", 10),
                   FixtureStability(20, "Default", 8, "stable", 20),
                   FixtureStability(30, "Default", 8, "stable", 30)});
    Window w(Env());
    w.show(1);
    // Showing the view chose the newest test, so the selection is cleared for the button to start
    // disabled.
    w.stability()->clearSelection();
    auto* button = Find<QPushButton>(w.form, "ButtonDelete");
    QVERIFY(!button->isEnabled());
    // Rows 0 and 2 are minutes 30 and 10, leaving minute 20 in between.
    for (int row : {0, 2})
        w.stability()->selectionModel()->select(w.stability()->model()->index(row, 0),
                                                QItemSelectionModel::Select |
                                                    QItemSelectionModel::Rows);
    QVERIFY(button->isEnabled());
    QString question;
    ModalDriver<QMessageBox> driver([&](QMessageBox* box) {
        question = box->text();
        box->findChild<QPushButton*>(answer)->click();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY2(driver.ok(), driver.failure());
    QCOMPARE(question, QString("Delete the 2 selected stability tests from the results history?"));
    QCOMPARE(w.stability()->rowCount(), rowsAfter);
    QCOMPARE(store_->StabilityCount({}).value, static_cast<std::int64_t>(rowsAfter));
    QCOMPARE(store_->Count({}).value, std::int64_t{8}); // the runs are left alone
    if (answer == "Yes") {
        // The remaining minute 20 test is chosen: 20 samples give 20, 20 and 10 points.
        QCOMPARE(w.label("LabelDifference"), QString("Verdict of minute 20"));
        QCOMPARE(w.chart(), (std::vector<std::size_t>{20, 20, 10}));
    }
}

void TestHistoryForm::stabilityEmptyStates() {
    // A store with one run and no stability tests, so the stability view's own empty text shows
    // and not a failure to read.
    Keep({FixtureRun(0, "Default", false, 100)});
    {
        Window w(Env());
        w.show(1);
        QVERIFY2(w.label("LabelEmpty")
                     .startsWith("No stability tests yet. Choose \"Stability "
                                 "Test...\""),
                 qPrintable(w.label("LabelEmpty")));
        QVERIFY(!Find<QLabel>(w.form, "LabelEmpty")->isHidden());
        QCOMPARE(w.label("LabelCount"), QString("0 stability tests"));
        QCOMPARE(w.label("LabelDifference"), QString());
        QVERIFY(!Find<QPushButton>(w.form, "ButtonDelete")->isEnabled());
    }
    KeepStability({FixtureStability(10, "Default", 8, "stable", 10)});
    Window w(Env());
    w.show(1);
    QVERIFY(Find<QLabel>(w.form, "LabelEmpty")->isHidden());
    QCOMPARE(w.label("LabelCount"), QString("1 stability test"));
    // The only test has 8 workers, so single-core matches nothing.
    w.filter(0, 1, 0); // single-core
    QCOMPARE(w.label("LabelEmpty"), QString("No kept stability test matches the chosen filters."));
    // The chart keeps one empty series.
    QCOMPARE(w.chart(), std::vector<std::size_t>{0});
    QCOMPARE(w.label("LabelDifference"), QString());
}

// Runs every private slot in order, with init and cleanup around each one.
QTEST_MAIN(TestHistoryForm)
#include "test_historyform.moc"
