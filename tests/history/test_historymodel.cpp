// The history table's model without a window: read in pages, it shows what the
// whole listing shows.
#include "history/historyexport.h"
#include "history/historystore.h"
#include "history/historytablemodel.h"
#include "history/listing.h"
#include "historyfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace zentaro;
using history::HistoryTableModel;

class TestHistoryModel : public QObject {
    Q_OBJECT

private slots:
    void pagesShowTheWholeListing_data();
    void pagesShowTheWholeListing();
    void exportFormatOfName_data();
    void exportFormatOfName();
    void failedExportLeavesTheOldFile();
};

void TestHistoryModel::pagesShowTheWholeListing_data() {
    QTest::addColumn<bool>("allMachines");
    QTest::addColumn<QString>("testType");
    QTest::addColumn<int>("through"); // a row read through in one go first, or -1
    QTest::newRow("this machine") << false << QString() << -1;
    QTest::newRow("all machines") << true << QString() << -1;
    QTest::newRow("one test type") << false << "Default" << -1;
    QTest::newRow("a far row first") << true << QString() << 201;
}

// 450 runs of six kinds, with another machine's in between: the runs each page
// compares with its predecessor lie on the next page, where the change must
// come from the store, and must agree with the listing read whole.
void TestHistoryModel::pagesShowTheWholeListing() {
    QFETCH(bool, allMachines);
    QFETCH(QString, testType);
    QFETCH(int, through);
    QTemporaryDir dir;
    auto store = std::make_shared<history::HistoryStore>((dir.path() + "/h.sqlite").toStdString());
    std::vector<history::Run> runs = testing::ManyRuns(450);
    // Some start in the same minute as this machine's: one order all the same.
    for (int i = 0; i < 40; ++i)
        runs.push_back(
            testing::FixtureRun(i * 7, "Default", false, 50 + i, testing::kOtherMachine));
    QVERIFY(store->Import(runs).outcome.done);

    history::Filter filter;
    if (!allMachines)
        filter.machineKey = testing::kThisMachine;
    if (!testType.isEmpty())
        filter.testType = testType.toStdString();
    const auto whole = history::ListRuns(*store, filter);
    QVERIFY(whole.outcome.done);
    const auto points = store->Points(filter);
    QCOMPARE(points.value.size(), whole.value.size());

    HistoryTableModel model(store, testing::kThisMachine);
    model.SetFilter(filter);
    QCOMPARE(model.total(), static_cast<std::int64_t>(whole.value.size()));
    QCOMPARE(model.rowCount(),
             std::min<int>(HistoryTableModel::kPageSize, static_cast<int>(whole.value.size())));
    QCOMPARE(model.columnCount(), allMachines ? 9 : 8);
    if (through >= 0) {
        model.FetchThrough(through);
        QCOMPARE(model.rowCount(), 2 * HistoryTableModel::kPageSize); // whole pages
    }
    int pages = 1;
    while (model.canFetchMore({})) {
        const int before = model.rowCount();
        model.fetchMore({});
        QVERIFY(model.rowCount() > before);
        QVERIFY(++pages < 10);
    }
    QCOMPARE(model.rowCount(), static_cast<int>(whole.value.size()));
    for (int row = 0; row < model.rowCount(); ++row) {
        const history::ListedRun& expected = whole.value[static_cast<std::size_t>(row)];
        const history::ListedRun* shown = model.RunAt(row);
        QCOMPARE(shown->run.id, expected.run.id);
        QCOMPARE(shown->change.has_value(), expected.change.has_value());
        if (expected.change)
            QCOMPARE(*shown->change, *expected.change);
        QCOMPARE(shown->first, expected.first);
        // The chart's points are the rows in reverse.
        QCOMPARE(points.value[points.value.size() - 1 - static_cast<std::size_t>(row)].id,
                 expected.run.id);
    }
    QVERIFY(model.fault().isEmpty());
}

void TestHistoryModel::exportFormatOfName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("jsonChosen");
    QTest::addColumn<bool>("json");
    QTest::newRow("csv") << "a.csv" << true << false;
    QTest::newRow("JSON") << "a.JSON" << false << true;
    QTest::newRow("no extension") << "a" << true << true;
    QTest::newRow("another extension") << "a.txt" << false << false;
}

void TestHistoryModel::exportFormatOfName() {
    QFETCH(QString, name);
    QFETCH(bool, jsonChosen);
    QFETCH(bool, json);
    using history::ExportFormat;
    QCOMPARE(history::FormatOfName(name, jsonChosen ? ExportFormat::Json : ExportFormat::Csv),
             json ? ExportFormat::Json : ExportFormat::Csv);
}

// A history that cannot be read leaves the file that was there as it was.
void TestHistoryModel::failedExportLeavesTheOldFile() {
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.path() + "/folder.sqlite"));
    history::HistoryStore store((dir.path() + "/folder.sqlite").toStdString());
    const QString target = dir.path() + "/old.csv";
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old contents") > 0);
    old.close();
    history::ExportRequest request;
    request.path = target;
    const QString why = history::ExportRuns(store, request);
    QVERIFY2(why.contains("is a folder"), qPrintable(why));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old contents"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"old.csv"}));
}

QTEST_GUILESS_MAIN(TestHistoryModel)
#include "test_historymodel.moc"
