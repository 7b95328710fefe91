// zentaro-cli and the results history: the real program in processes of its
// own, each test with a data folder of its own (XDG_DATA_HOME).
#include "support/filetree.h"
#include "support/oddfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <memory>
#include <sqlite3.h>

namespace testing = zentaro::testing;

namespace {

// Shared by every program run in the tests: Finish waits this long, then kills the program and
// reports status -1 with empty output.
constexpr int kDeadlineMs = 120000; // for one run of the program

struct Child {
    // Set to the exit code only on a normal exit. After a crash, out and err are still read. After
    // the deadline they stay empty.
    int status = -1; // -1: crashed or past the deadline
    QByteArray out;
    QByteArray err;
};

// Starts from the caller's whole environment and overrides three variables. XDG_DATA_HOME points
// the program's results history at the test's own folder, so runs of different tests never see
// each other's history. The C locale keeps number and text formatting independent of the machine's
// settings.
QProcessEnvironment ChildEnvironment(const QString& dataHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("TZ", "UTC"); // local times in the listing are then known
    env.insert("LC_ALL", "C");
    return env;
}

void Start(QProcess& p, const QString& dataHome, const QStringList& args) {
    // The environment must be set before start(), because QProcess applies it only when the
    // process is launched.
    p.setProcessEnvironment(ChildEnvironment(dataHome));
    // Returns without waiting, so eightProgramsAtOnce can have several programs running before it
    // collects any of them.
    p.start(QStringLiteral(ZENTARO_BIN_DIR "/zentaro-cli"), args);
}

Child Finish(QProcess& p) {
    Child child;
    // On timeout the program is killed and given five more seconds to be reaped, so no process
    // outlives the test.
    if (!p.waitForFinished(kDeadlineMs)) {
        p.kill();
        p.waitForFinished(5000);
        return child;
    }
    // A crash leaves status at -1, which no test expects, so a crash fails the comparison instead
    // of passing as exit code 0.
    if (p.exitStatus() == QProcess::NormalExit)
        child.status = p.exitCode();
    child.out = p.readAllStandardOutput();
    child.err = p.readAllStandardError();
    return child;
}

// Starts a program and waits for it, for tests that need one program at a time.
Child Cli(const QString& dataHome, const QStringList& args) {
    QProcess p;
    Start(p, dataHome, args);
    return Finish(p);
}

// One single-core run of 20 million operations, quiet. The keepsCompletedRunsOnly "single" row
// shows that each such call keeps exactly one run.
const QStringList kShortRun{"--operations", "20000000", "--single", "-q"};

QString Database(const QString& dataHome) {
    // The history file the program opens under XDG_DATA_HOME. The tests write, lock or inspect it
    // directly at this path.
    return dataHome + "/zentaro/results.sqlite";
}

// The kept runs as --history --json lists them, newest first.
QJsonArray Kept(const QString& dataHome, const QStringList& filter = {}) {
    // The filter is appended after the listing switches, for example {"--type", "default",
    // "--single", "--limit", "1"}.
    const Child c = Cli(dataHome, QStringList{"--history", "--json"} + filter);
    // Only warns. Output that is not a JSON object gives a null document, its object() is empty
    // and toArray() of the missing key is an empty array, so the caller's size or content checks
    // fail instead.
    if (c.status != 0)
        qWarning() << "--history failed:" << c.status << c.err;
    return QJsonDocument::fromJson(c.out).object().value("history").toArray();
}

// 2021-01-<day> 10:00 UTC in microseconds.
qint64 Jan2021(int day) {
    // Seconds are multiplied up in qint64, since toSecsSinceEpoch returns one. For example, day 1
    // gives 1609495200 seconds, which is 1609495200000000 microseconds.
    return (QDateTime(QDate(2021, 1, day), QTime(10, 0), QTimeZone::utc()).toSecsSinceEpoch()) *
           1000000;
}

// 64-character keys that differ from this machine's key, so every imported fixture run counts as
// another machine's.
const QString kMachineA(64, 'a');
const QString kMachineB(64, 'b');

QJsonObject FixtureRun(const QString& key, qint64 startedUs, const QString& type, bool multi,
                       double speed) {
    // elapsed_seconds is derived so that operations times threads over elapsed equals the speed. A
    // single run at 100e6 gives 1.0 s; a multi run at 300e6 gives 400e6 / 300e6, about 1.33 s. The
    // processor begins with '=' and one warning holds a comma, which exportRoundTrip needs in
    // order to check CSV quoting and the formula guard.
    return QJsonObject{{"started_utc_us", startedUs},
                       {"source", "window"},
                       {"test_type", type},
                       {"mode", multi ? "multi" : "single"},
                       {"threads", multi ? 4 : 1},
                       {"operations", 100000000},
                       {"test_length", 1},
                       {"elapsed_seconds", 100000000.0 * (multi ? 4 : 1) / speed},
                       {"ops_per_second", speed},
                       {"rating", "Good"},
                       {"processor", "=CMD(\"x\"), 3 GHz"},
                       {"base_speed_mhz", 3000},
                       {"current_speed_mhz", QJsonValue::Null},
                       {"os", "Some OS"},
                       {"kernel", QJsonValue::Null},
                       {"program_version", "1.0"},
                       {"machine_key", key},
                       {"warnings", QJsonArray{"Hot.", "Busy, 90 %."}}};
}

// Five runs of two other machines: A's second single-core Default run is 10 %
// faster than its first.
QJsonArray FixtureRuns() {
    // Days 1 to 5 in order. Only A's single-core Default runs on days 1 and 4 form a pair, giving
    // (110e6 - 100e6) / 100e6 = +10.0 %. Every other run is the first of its machine, mode and
    // type.
    return QJsonArray{FixtureRun(kMachineA, Jan2021(1), "Default", false, 100e6),
                      FixtureRun(kMachineA, Jan2021(2), "Default", true, 300e6),
                      FixtureRun(kMachineB, Jan2021(3), "Default", false, 150e6),
                      FixtureRun(kMachineA, Jan2021(4), "Default", false, 110e6),
                      FixtureRun(kMachineA, Jan2021(5), "Bitwise Logic", false, 50e6)};
}

QByteArray ExportOf(const QJsonArray& runs) {
    // Wrapped in schema_version 2, the only layout the import accepts;
    // malformedImportWritesNothing shows version 3 being refused.
    return QJsonDocument(QJsonObject{{"schema_version", 2}, {"history", runs}}).toJson();
}

bool IsOneLine(const QByteArray& text) {
    // True only when the text has exactly one line break and it is the last byte, so empty output
    // does not count.
    return text.endsWith('\n') && text.count('\n') == 1;
}

// RFC 4180 records: quoted fields may hold commas, quotes and line breaks.
QList<QStringList> ParseCsv(const QByteArray& bytes) {
    // Fields are separated by commas and records end only at CRLF. A lone LF, inside quotes or
    // not, stays in the field, which keeps the two-line warnings whole. A field or record not
    // followed by a CRLF is never appended, so the parsed text must end in CRLF for its last
    // record to be returned.
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote yields one literal quote and skips the second one.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                // A closing quote only leaves quoted mode; any characters up to the next comma are
                // added to the same field.
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record << field;
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // The pending field is pushed before the record so that the last column is not lost,
            // and the index skips the LF of the CRLF.
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

// A connection of the test's own, for what the program must meet: a lock
// held by another program, a newer version's file.
struct Db {
    // sqlite3_open creates the file if it is absent. The 10-second busy timeout makes the test's
    // statements wait out a lock the program holds instead of failing at once.
    explicit Db(const QString& path) {
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_busy_timeout(db, 10000);
    }
    // Closing the connection ends any transaction it still holds, which is how
    // faultsLeaveTheResultShown releases its exclusive lock.
    ~Db() { sqlite3_close(db); }
    // True only for SQLITE_OK, which is 0.
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == 0; }
    // The first column of the first row of a query, as text; empty when none.
    QString first(const char* sql) {
        // The callback stores the first row's first column, with NULL as empty text. It then
        // returns 1, which makes sqlite3_exec abort after that row, so the call's abort code is
        // ignored on purpose and a query with no rows leaves the value empty.
        QString value;
        sqlite3_exec(
            db, sql,
            [](void* out, int, char** values, char**) {
                *static_cast<QString*>(out) = QString::fromUtf8(values[0] ? values[0] : "");
                return 1;
            },
            &value, nullptr);
        return value;
    }
    sqlite3* db = nullptr;
};

} // namespace

// Each slot runs the real program as child processes against a data folder made fresh by init.
// Tests that need existing history either import a fixture export or run the benchmark first.
class TestCliHistory : public QObject {
    Q_OBJECT

private slots:
    void init();
    void keepsCompletedRunsOnly_data();
    void keepsCompletedRunsOnly();
    void changeAgainstThePreviousRun();
    void listing_data();
    void listing();
    void importIsMergedOnce();
    void malformedImportWritesNothing_data();
    void malformedImportWritesNothing();
    void exportRoundTrip();
    void faultsLeaveTheResultShown_data();
    void faultsLeaveTheResultShown();
    void eightProgramsAtOnce();
    void stabilityTestIsKept_data();
    void stabilityTestIsKept();

private:
    // Replacing the pointer in init deletes the previous directory, so each test function and data
    // row starts empty.
    std::unique_ptr<QTemporaryDir> tmp_;
    // Not created by init; the program makes it. malformedImportWritesNothing relies on its
    // absence to show that the history was never opened.
    QString home_; // the data folder of the test's programs
};

void TestCliHistory::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    // "data" is a subfolder so that the "folder" fault can put a plain file at this path inside
    // the temporary directory.
    home_ = tmp_->path() + "/data";
}

void TestCliHistory::keepsCompletedRunsOnly_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("kept"); // modes, newest first
    // Kept runs are listed newest first. With -n 2 the two multi-core runs come first, so the
    // single-core ones were run and kept earlier.
    QTest::newRow("single") << kShortRun << QStringList{"single"};
    QTest::newRow("both, twice each") << QStringList{"--operations", "20000000", "-n", "2", "-q"}
                                      << QStringList{"multi", "multi", "single", "single"};
    QTest::newRow("JSON output") << QStringList{"--operations", "20000000", "--single", "-j"}
                                 << QStringList{"single"};
    // A run of 1 operation still exits 0 and prints nothing on error, but it is not kept.
    QTest::newRow("too short to measure")
        << QStringList{"--operations", "1", "--single", "-q"} << QStringList{};
    QTest::newRow("--no-history") << kShortRun + QStringList{"--no-history"} << QStringList{};
}

void TestCliHistory::keepsCompletedRunsOnly() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, kept);
    const Child run = Cli(home_, args);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    // With --no-history the program neither creates the database nor mentions the history in its
    // output.
    if (args.contains("--no-history")) {
        QVERIFY(!QFileInfo::exists(Database(home_))); // not even made
        QVERIFY(!run.out.contains("results history"));
    }
    const QJsonArray rows = Kept(home_);
    QStringList modes;
    for (const QJsonValue& row : rows) {
        const QJsonObject r = row.toObject();
        modes << r.value("mode").toString();
        QCOMPARE(r.value("source").toString(), "cli");
        // Every kept run, including both modes under -n 2, must record its source, the exact
        // operation count and this machine's flag.
        QCOMPARE(r.value("operations").toInteger(), 20000000);
        QVERIFY(r.value("test_length").isNull()); // an exact count was given
        QVERIFY(r.value("this_machine").toBool());
        QVERIFY(r.value("ops_per_second").toDouble() > 0);
    }
    QCOMPARE(modes, kept);
    // With -j, standard output must parse as one JSON object. The kept speed must equal the first
    // output run's speed, and the kept warnings must be the message texts of the output's
    // warnings, in the same order.
    if (args.contains("-j")) {
        // The output is JSON alone, and the history keeps its figures and warnings.
        const QJsonObject output = QJsonDocument::fromJson(run.out).object();
        QVERIFY(!output.isEmpty());
        const QJsonObject r = rows.first().toObject();
        QCOMPARE(r.value("ops_per_second").toDouble(),
                 output["runs"].toArray().first().toObject()["ops_per_second"].toDouble());
        QJsonArray messages;
        for (const QJsonValue& w : output["warnings"].toArray())
            messages.append(w.toObject()["message"]);
        QCOMPARE(r.value("warnings").toArray(), messages);
    }
}

void TestCliHistory::changeAgainstThePreviousRun() {
    // This machine's key, from a run of another kind that is not compared.
    QCOMPARE(Cli(home_, {"--operations", "20000000", "--single", "-q", "--type", "bitwise logic"})
                 .status,
             0);
    const QString key = Kept(home_).first().toObject().value("machine_key").toString();
    QVERIFY(!key.isEmpty());
    // An earlier single-core run of this machine at 100 million ops/sec.
    QVERIFY(testing::WriteText(tmp_->path() + "/earlier.json",
                               ExportOf({FixtureRun(key, Jan2021(2), "Default", false, 100e6)})));
    QCOMPARE(Cli(home_, {"--history-import", tmp_->path() + "/earlier.json"}).status, 0);

    // Without --single both modes run. The single-core run is compared with the imported run, and
    // the multi-core run has nothing earlier to compare with.
    const Child run = Cli(home_, {"--operations", "20000000", "-q"});
    QCOMPARE(run.status, 0);
    const QJsonArray rows = Kept(home_, {"--type", "default", "--single", "--limit", "1"});
    const double now = rows.first().toObject().value("ops_per_second").toDouble();
    // %+.1f always shows a sign. For example, now = 110e6 gives "+10.0 %" and now = 95e6 gives
    // "-5.0 %".
    const QString change = QString::asprintf("%+.1f %%", (now - 100e6) / 100e6 * 100);
    // The thread count on the multi-core line depends on the machine, so only the text before it
    // and the end of the output are checked.
    const QString expected = "\nAgainst the previous run in the results history\n"
                             "  Single-core, Default: " +
                             change +
                             " against the run of 2021-01-02 10:00 (100.00 million ops/sec)\n"
                             "  Multi-core, Default, ";
    const QString out = QString::fromUtf8(run.out);
    QVERIFY2(out.contains(expected) &&
                 out.endsWith(" threads: the first run of this kind kept on this machine\n"),
             qPrintable(out));
    // The JSON listing keeps the change as a fraction, 0.1 for +10 %, not as a percentage.
    QCOMPARE(rows.first().toObject().value("change").toDouble(), (now - 100e6) / 100e6);
    // The listing says the same.
    const Child list = Cli(home_, {"--history", "--single", "--type", "default", "--limit", "1"});
    // The plain listing's last column is the same change text the run printed.
    QVERIFY2(list.out.trimmed().endsWith(change.toUtf8()), list.out.constData());
}

void TestCliHistory::listing_data() {
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<QList<int>>("days");     // of the listed runs, newest first
    QTest::addColumn<QStringList>("changes"); // as the plain listing shows them
    // Only day 4 shows +10.0 %, against day 1. Every other run is the first of its machine, mode
    // and type, so it shows "first".
    QTest::newRow("all") << QStringList{} << QList<int>{5, 4, 3, 2, 1}
                         << QStringList{"first", "+10.0 %", "first", "first", "first"};
    // The type is given in capitals here and in lower case elsewhere, so the match on type is
    // tested as case-insensitive.
    QTest::newRow("one test type") << QStringList{"--type", "DEFAULT"} << QList<int>{4, 3, 2, 1}
                                   << QStringList{"+10.0 %", "first", "first", "first"};
    QTest::newRow("single-core") << QStringList{"--single"} << QList<int>{5, 4, 3, 1}
                                 << QStringList{"first", "+10.0 %", "first", "first"};
    // Only day 2's run is multi-core.
    QTest::newRow("multi-core") << QStringList{"--multi"} << QList<int>{2} << QStringList{"first"};
    // The earlier run is cut off by the limit: the change is still there.
    QTest::newRow("limit cuts the earlier run off")
        << QStringList{"--type", "default", "--single", "--limit", "1"} << QList<int>{4}
        << QStringList{"+10.0 %"};
    // No fixture run has this type, which leads to the empty-listing message.
    QTest::newRow("nothing matches")
        << QStringList{"--type", "trigonometric"} << QList<int>{} << QStringList{};
}

void TestCliHistory::listing() {
    QFETCH(QStringList, filter);
    QFETCH(QList<int>, days);
    QFETCH(QStringList, changes);
    // Each data row imports the same five fixture runs into a fresh data folder.
    QVERIFY(testing::WriteText(tmp_->path() + "/fixture.json", ExportOf(FixtureRuns())));
    QCOMPARE(Cli(home_, {"--history-import", tmp_->path() + "/fixture.json"}).status, 0);

    const QJsonArray rows = Kept(home_, filter);
    QList<int> listed;
    for (const QJsonValue& row : rows)
        listed << QDateTime::fromMSecsSinceEpoch(row["started_utc_us"].toInteger() / 1000,
                                                 QTimeZone::utc())
                      .date()
                      .day();
    QCOMPARE(listed, days);

    const Child plain = Cli(home_, QStringList{"--history"} + filter);
    QCOMPARE(plain.status, 0);
    // SkipEmptyParts drops the empty piece after the final line break, so only the header and the
    // run lines remain.
    QStringList lines = QString::fromUtf8(plain.out).split('\n', Qt::SkipEmptyParts);
    // An empty result prints the single message line and no header.
    if (days.isEmpty()) {
        QCOMPARE(lines, QStringList{"No kept runs to show."});
        return;
    }
    // Every run is another machine's here, so the machine column is there.
    QVERIFY2(lines.takeFirst().startsWith("Date and time") &&
                 plain.out.split('\n').first().endsWith("Machine"),
             plain.out.constData());
    // After the header has been taken off, there must be exactly one line per expected run.
    QCOMPARE(lines.size(), days.size());
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines[i].startsWith(QString::asprintf("2021-01-%02d 10:00", days[i])),
                 qPrintable(lines[i]));
        // Two spaces on each side make the change match as a whole column, so "first" is not found
        // inside other text.
        QVERIFY2(lines[i].contains("  " + changes[i] + "  "), qPrintable(lines[i]));
    }
}

void TestCliHistory::importIsMergedOnce() {
    const QString file = tmp_->path() + "/fixture.json";
    QVERIFY(testing::WriteText(file, ExportOf(FixtureRuns())));
    // Each run is counted as newly imported or as already kept; the first import keeps all five.
    const Child first = Cli(home_, {"--history-import", file});
    QCOMPARE(first.status, 0);
    QVERIFY2(first.out.startsWith("Imported 5 runs from ") &&
                 first.out.endsWith("; 0 were kept already.\n"),
             first.out.constData());
    // The same file again adds nothing; all five runs are recognised as already kept.
    const Child again = Cli(home_, {"--history-import", file});
    QVERIFY2(again.out.startsWith("Imported 0 runs from ") &&
                 again.out.endsWith("; 5 were kept already.\n"),
             again.out.constData());
    // Overlapping: one new run beside two kept ones.
    QJsonArray overlap{FixtureRuns()[0], FixtureRuns()[1],
                       FixtureRun(kMachineB, Jan2021(1), "Default", false, 90e6)};
    // The new run starts at the same time as A's first run but carries B's key and speed, so it
    // counts as new. The two copies are counted as kept, and the singular "1 run" is checked.
    QVERIFY(testing::WriteText(file, ExportOf(overlap)));
    const Child third = Cli(home_, {"--history-import", file});
    QVERIFY2(third.out.startsWith("Imported 1 run from ") &&
                 third.out.endsWith("; 2 were kept already.\n"),
             third.out.constData());
    // Five fixture runs plus the one new run.
    QCOMPARE(Kept(home_).size(), 6);
}

void TestCliHistory::malformedImportWritesNothing_data() {
    QTest::addColumn<QString>("kind"); // "file", "folder", "fifo" or "none"
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("shown");
    // Changes only the fifth run; QJsonValue::Undefined removes the key instead of setting it. The
    // four valid runs before it show that the import is all or nothing.
    const auto with = [](const char* key, const QJsonValue& value) {
        QJsonArray runs = FixtureRuns();
        QJsonObject last = runs.last().toObject();
        if (value.isUndefined())
            last.remove(key);
        else
            last[key] = value;
        runs.replace(runs.size() - 1, last);
        return ExportOf(runs);
    };
    // Each row names the kind of path to create, the file contents for "file", and the text the
    // single error line must contain.
    QTest::newRow("not JSON") << "file" << QByteArray("{\"history\": [")
                              << QByteArray("not a JSON");
    QTest::newRow("a run's output, not an export")
        << "file" << QByteArray(R"({"schema_version": 2, "runs": []})")
        << QByteArray("\"history\" list");
    QTest::newRow("a later layout")
        << "file" << QByteArray(R"({"schema_version": 3, "history": []})")
        << QByteArray("\"schema_version\" 2");
    // Four good runs before the bad one: none of them is kept either.
    QTest::newRow("a run without its machine")
        << "file" << with("machine_key", QJsonValue::Undefined)
        << QByteArray("run 5 of its history has no \"machine_key\"");
    // A speed of 0 is refused along with non-numbers, so the speed must be a number strictly above
    // 0.
    QTest::newRow("speed 0") << "file" << with("ops_per_second", 0)
                             << QByteArray("\"ops_per_second\" is not a number above 0");
    QTest::newRow("speed as text")
        << "file" << with("ops_per_second", "fast") << QByteArray("\"ops_per_second\"");
    QTest::newRow("no workers") << "file" << with("threads", 0) << QByteArray("\"threads\"");
    QTest::newRow("unknown mode") << "file" << with("mode", "dual") << QByteArray("\"mode\"");
    // A warning may not contain a line break.
    QTest::newRow("warning of two lines")
        << "file" << with("warnings", QJsonArray{"one\ntwo"}) << QByteArray("\"warnings\"");
    // 100000 levels of nested arrays must be refused with a depth message, not parsed.
    QTest::newRow("nested without end")
        << "file"
        << ("{\"schema_version\": 2, \"history\": [" + QByteArray(100000, '[') +
            QByteArray(100000, ']') + "]}")
        << QByteArray("nested more than 32 levels");
    // A directory, a FIFO and a missing path are rejected before any reading is attempted.
    QTest::newRow("a folder") << "folder" << QByteArray() << QByteArray("not a regular file");
    QTest::newRow("a FIFO") << "fifo" << QByteArray() << QByteArray("not a regular file");
    QTest::newRow("no such file") << "none" << QByteArray() << QByteArray("No such file");
}

void TestCliHistory::malformedImportWritesNothing() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, shown);
    const QString file = tmp_->path() + "/import.json";
    // For "none" nothing is created, so the path does not exist.
    if (kind == "file")
        QVERIFY(testing::WriteText(file, contents));
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(file));
    else if (kind == "fifo") {
        // Skips only the FIFO row where special files cannot be made; the reason comes from the
        // helper.
        if (const char* why = testing::SpecialFilesMissing())
            QSKIP(why);
        QVERIFY(testing::MakeFifo(file));
    }
    // Every failing import must exit with status 2, print nothing on standard output and give
    // exactly one error line naming the path.
    const Child c = Cli(home_, {"--history-import", file});
    QCOMPARE(c.status, 2);
    QVERIFY(c.out.isEmpty());
    QVERIFY2(IsOneLine(c.err) && c.err.startsWith("zentaro-cli: cannot import \"") &&
                 c.err.contains(shown),
             c.err.constData());
    QVERIFY(!QFileInfo::exists(home_)); // the history was not even opened
}

void TestCliHistory::exportRoundTrip() {
    QVERIFY(testing::WriteText(tmp_->path() + "/fixture.json", ExportOf(FixtureRuns())));
    QCOMPARE(Cli(home_, {"--history-import", tmp_->path() + "/fixture.json"}).status, 0);
    const QString json = tmp_->path() + "/out/a.json";
    const QString csv = tmp_->path() + "/out/a.CSV";
    QVERIFY(QDir().mkpath(tmp_->path() + "/out"));
    // Both exports come from the same imported five runs. The upper-case ".CSV" suffix is
    // accepted, so the extension check ignores case.
    for (const QString& file : {json, csv}) {
        const Child c = Cli(home_, {"--history-export", file});
        QCOMPARE(c.status, 0);
        QVERIFY2(c.out.startsWith("Exported 5 runs to "), c.out.constData());
    }
    // An unknown extension exits with status 2 and creates no file.
    const Child wrong = Cli(home_, {"--history-export", tmp_->path() + "/out/a.txt"});
    QCOMPARE(wrong.status, 2);
    QVERIFY(IsOneLine(wrong.err) && wrong.err.contains("must end in .csv or .json"));
    QVERIFY(!QFileInfo::exists(tmp_->path() + "/out/a.txt"));

    // JSON: imported elsewhere and exported again, the same file.
    const QString otherHome = tmp_->path() + "/other";
    // Importing into an empty data folder and exporting again must give a byte-identical file, so
    // import and export keep every field and the order.
    QCOMPARE(Cli(otherHome, {"--history-import", json}).status, 0);
    const QString again = tmp_->path() + "/out/b.json";
    QCOMPARE(Cli(otherHome, {"--history-export", again}).status, 0);
    QFile a(json), b(again);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray exported = a.readAll();
    QCOMPARE(b.readAll(), exported);

    // CSV: the same runs, figures that read back exactly, texts whole.
    const QJsonArray runs = QJsonDocument::fromJson(exported).object()["history"].toArray();
    // The CSV holds a header record and one record per run, in the JSON export's order.
    QFile c(csv);
    QVERIFY(c.open(QIODevice::ReadOnly));
    const QList<QStringList> records = ParseCsv(c.readAll());
    QCOMPARE(records.size(), runs.size() + 1);
    const QStringList header = records.first();
    for (int i = 0; i < runs.size(); ++i) {
        const QJsonObject run = runs[i].toObject();
        QStringList fields = records[i + 1];
        QCOMPARE(fields.size(), header.size());
        // Fields are found by header name, so the test does not depend on column order.
        const auto at = [&](const char* name) { return fields[header.indexOf(name)]; };
        QCOMPARE(at("started_utc_us").toLongLong(), run["started_utc_us"].toInteger());
        QCOMPARE(at("started_utc"), run["started_utc"].toString());
        QCOMPARE(at("test_type"), run["test_type"].toString());
        QCOMPARE(at("mode"), run["mode"].toString());
        // Speeds and times must read back as exactly the same doubles as in the JSON export.
        QCOMPARE(at("ops_per_second").toDouble(), run["ops_per_second"].toDouble());
        QCOMPARE(at("elapsed_seconds").toDouble(), run["elapsed_seconds"].toDouble());
        // An empty CSV field stands for a null change.
        QCOMPARE(at("change").isEmpty(), run["change"].isNull());
        QCOMPARE(at("machine_key"), run["machine_key"].toString());
        // A spreadsheet must not take the processor's name for a formula.
        QCOMPARE(at("processor"), "'" + run["processor"].toString());
        // The two warnings are joined by a line break inside one quoted field, with the comma
        // kept.
        QCOMPARE(at("warnings"), QString("Hot.\nBusy, 90 %."));
    }
}

void TestCliHistory::faultsLeaveTheResultShown_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("shown"); // part of the one line on standard error
    // Each row sets up one fault; the run's single error line must contain the given text.
    QTest::newRow("not a database") << "damaged" << QByteArray("was moved aside to \"");
    QTest::newRow("no folder can be made")
        << "folder" << QByteArray("result could not be kept: the folder");
    QTest::newRow("locked by another program")
        << "locked" << QByteArray("result could not be kept: the results history \"");
    QTest::newRow("a newer version's") << "newer" << QByteArray("newer version of Zentaro");
}

void TestCliHistory::faultsLeaveTheResultShown() {
    QFETCH(QString, fault);
    QFETCH(QByteArray, shown);
    const QString db = Database(home_);
    // 100 copies of a text line give a file that is not an SQLite database and can be compared
    // byte for byte after being moved.
    const QByteArray garbage = QByteArray("this is no database\n").repeated(100);
    std::unique_ptr<Db> holder;
    QByteArray before;
    if (fault == "damaged") {
        QVERIFY(testing::WriteText(db, garbage));
    } else if (fault == "folder") {
        // The data folder's place is taken by a file: nothing can be made there.
        QVERIFY(testing::WriteText(home_, "a file\n"));
    } else {
        // The newer and locked faults need a real history holding one run before the fault is set
        // up.
        QCOMPARE(Cli(home_, kShortRun).status, 0);
        holder = std::make_unique<Db>(db);
        if (fault == "locked") {
            // The exclusive transaction stays open while the next run goes on, so the program
            // meets a lock it cannot take.
            QVERIFY(holder->exec("BEGIN EXCLUSIVE"));
        } else {
            // Marks the file as a later schema, then closes the connection and records the bytes
            // so that it can be shown the program never writes to the file.
            QVERIFY(holder->exec("PRAGMA user_version = 99"));
            holder.reset();
            QFile f(db);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
    }
    const Child run = Cli(home_, kShortRun);
    // Released only after Finish, so the lock lasts through the whole run.
    holder.reset();
    // Whatever the history fault, the benchmark exits 0 and still prints its result and rating.
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("Single-Core: ") && run.out.contains("Rating: "),
             run.out.constData());
    QVERIFY2(IsOneLine(run.err) && run.err.startsWith("zentaro-cli: ") && run.err.contains(shown),
             run.err.constData());

    if (fault == "damaged") {
        // Moved, never deleted, told once; the new history keeps the run.
        const QString aside = QString::fromUtf8(run.err.split('"').at(1));
        QVERIFY2(aside.startsWith(db + ".damaged-"), qPrintable(aside));
        QFile moved(aside);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), garbage);
        // The next run must find a new, working history and print nothing on error.
        const Child next = Cli(home_, kShortRun);
        QCOMPARE(next.status, 0);
        QVERIFY2(next.err.isEmpty(), next.err.constData());
        // The faulted run and this next one, both kept in the new history.
        QCOMPARE(Kept(home_).size(), 2);
    } else if (fault == "newer") {
        // Read, never written: the listing still works.
        QFile f(db);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        // The listing still reads the newer-version file and shows the run kept before the fault.
        QCOMPARE(Kept(home_).size(), 1);
    } else if (fault == "locked") {
        QCOMPARE(Kept(home_).size(), 1); // the first run only
    }
}

void TestCliHistory::eightProgramsAtOnce() {
    constexpr int kPrograms = 8;
    // Each program is started before any is waited for, so all eight use the same history at once.
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int i = 0; i < kPrograms; ++i) {
        programs.push_back(std::make_unique<QProcess>());
        Start(*programs.back(), home_, kShortRun);
    }
    std::vector<Child> children;
    // Collected in order; each wait gets its own full deadline.
    for (auto& p : programs)
        children.push_back(Finish(*p));
    for (const Child& c : children) {
        QCOMPARE(c.status, 0);
        QVERIFY2(c.err.isEmpty(), c.err.constData());
    }
    // Every one of the eight runs must be kept, with no error reported by any program.
    QCOMPARE(Kept(home_).size(), kPrograms);
}

void TestCliHistory::stabilityTestIsKept_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("kept"); // tests kept
    // The number of stability tests expected in the table, as the text the query returns.
    QTest::newRow("kept") << QStringList{} << "1";
    QTest::newRow("--no-history") << QStringList{"--no-history"} << "0";
}

// A finished stability test of the real program is kept with its samples, as
// the History window shows it again; --no-history keeps nothing.
void TestCliHistory::stabilityTestIsKept() {
    // The database is opened only after the program has exited, and the counts come back as text.
    QFETCH(QStringList, extra);
    QFETCH(QString, kept);
    // A run of the benchmark first, so that the history file is there to look at.
    QCOMPARE(Cli(home_, kShortRun).status, 0);
    // A stability test of 2 seconds on one worker; extra is either empty or --no-history.
    const Child c = Cli(home_, QStringList{"--stability", "2s", "--threads", "1"} + extra);
    QCOMPARE(c.status, 0);
    QCOMPARE(c.err, QByteArray());
    Db db(Database(home_));
    QCOMPARE(db.first("SELECT count(*) FROM stability_tests"), kept);
    if (kept == "0")
        return;
    // Two samples, one row each, for the 2-second test.
    QCOMPARE(db.first("SELECT count(*) FROM stability_samples"), QString("2"));
    // Concatenated so that type, workers and planned seconds are checked in one query.
    QCOMPARE(db.first("SELECT test_type || ' ' || workers || ' ' || planned_s FROM "
                      "stability_tests"),
             QString("Default 1 2"));
    // A 2-second test ends with the verdict "too-short".
    QCOMPARE(db.first("SELECT verdict FROM stability_tests"), QString("too-short"));
}

// Runs the tests without a GUI application object; the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCliHistory)
#include "test_cli_history.moc"
