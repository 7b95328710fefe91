// The results history: runs kept and read back in a real SQLite file in a
// temporary folder, through the same calls the window and zentaro-cli make, and
// every fault the user can meet (busy, full, read-only, damaged, newer, something
// else in the file's place, several programs at once).
#include "history/historystore.h"
#include "history/sha256.h"
#include "support/fakeonline.h"
#include "support/oddfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <sqlite3.h>

using namespace zentaro::history;
using zentaro::testing::FinishesInTime;

namespace {

// A connection of the test's own, as another program would hold it.
class RawDatabase {
public:
    // Opens the file read-write, creating it if absent. A failed open can still hand back a handle
    // that must be closed, so it is closed here and db_ is set to null; from then on ok() is false
    // and Exec and Int return false or -1 without touching a connection.
    explicit RawDatabase(const QString& path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    // Closing a null handle does nothing in SQLite, so a failed open needs no separate check here.
    ~RawDatabase() { sqlite3_close(db_); }
    // Copying is forbidden so that exactly one object owns and closes each connection.
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    bool ok() const { return db_ != nullptr; }
    bool Exec(const QByteArray& text) {
        return db_ && sqlite3_exec(db_, text.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    qint64 Int(const QByteArray& text) {
        sqlite3_stmt* statement = nullptr;
        qint64 value = -1;
        if (db_ &&
            sqlite3_prepare_v2(db_, text.constData(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        // Finalizing a null statement is harmless, so this single call covers both the prepared
        // and the unprepared path.
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* db_ = nullptr;
};

// A run with every field filled, so that a round trip that drops or alters any field shows up in
// an equality check. The machine key defaults to the one derived from "machine-a".
Run SampleRun(qint64 started, const std::string& type = "Default", bool multi = false,
              const std::string& machine = MachineKeyOf("machine-a")) {
    Run run;
    run.startedUtcUs = started;
    run.source = Source::Window;
    run.testType = type;
    run.multiCore = multi;
    run.workers = multi ? 8 : 1;
    run.operations = 1'000'000'000;
    run.testLength = 10;
    run.elapsedSeconds = 2.5;
    // The speed follows the start time, so runs recorded in one test differ in speed as well. For
    // example, started 1'733'000'000'123'456 gives 456 as the remainder, and a speed of
    // 400'000'456.0.
    run.operationsPerSecond = 400'000'000.0 + double(started % 1000);
    run.rating = "Good";
    run.processorName = "Test CPU @ 3.60GHz";
    run.baseClockMhz = 3600;
    run.currentClockMhz = 3400;
    run.operatingSystem = "Debian GNU/Linux 12";
    run.kernel = "6.1.0-18-amd64";
    run.programVersion = "1.2.3";
    run.machineKey = machine;
    return run;
}

// A file that cannot be opened yields the marker text rather than an empty array. Comparing it
// with bytes read earlier therefore fails instead of matching by accident.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// WriteOnly truncates any earlier content. The result is true only when every byte was written.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The current UTC date in ISO form. The checks on damaged files expect this text in the name of
// the file that was moved aside.
QString Today() {
    return QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
}

// A history of n runs, closed and checkpointed: one file, no journal beside it;
// in WAL mode as the store leaves it, or with the rollback journal.
bool MakeHistory(const QString& path, int n, bool wal = false) {
    {
        // The store sits in its own block, so its connection is closed before the raw connection
        // below checkpoints the file. Each run starts at 1'000 + i, so no two runs share a start
        // time and none is refused.
        HistoryStore store(path.toStdString());
        for (int i = 0; i < n; ++i)
            if (!store.Record(SampleRun(1'000 + i)).outcome.done)
                return false;
    }
    // A TRUNCATE checkpoint copies everything in the WAL into the main file and empties the WAL,
    // so the main file alone holds every run. When wal is true the || short-circuits and the
    // journal mode stays WAL. Otherwise it switches to DELETE and the file becomes one with a
    // rollback journal.
    RawDatabase raw(path);
    return raw.Exec("PRAGMA wal_checkpoint(TRUNCATE)") &&
           (wal || raw.Exec("PRAGMA journal_mode = DELETE"));
}

// A finished stability test of n samples: each reading there on every other
// sample only, so that a missing one sits between kept ones.
StabilityTest SampleStability(qint64 started, int samples = 3, const std::string& type = "Default",
                              int workers = 8,
                              const std::string& machine = MachineKeyOf("machine-a")) {
    // The elapsed seconds equal the number of samples, one per second. With samples = 5, the
    // samples get elapsed times 1 to 5 and speeds 8e8, 8e8 - 1, and so on down to 8e8 - 4. Clock,
    // temperature and throttle readings are set only for samples 0, 2 and 4.
    StabilityTest test;
    test.startedUtcUs = started;
    test.source = Source::Window;
    test.testType = type;
    test.workers = workers;
    test.plannedSeconds = 600;
    test.elapsedSeconds = samples;
    test.chunkOperations = 25'000'000;
    test.verdictKind = "stable";
    test.verdictText = "Stable: no errors, speed held within 2 %";
    test.processorName = "Test CPU @ 3.60GHz";
    test.operatingSystem = "Debian GNU/Linux 12";
    test.programVersion = "1.2.3";
    test.machineKey = machine;
    for (int i = 0; i < samples; ++i) {
        zentaro::SustainedSample sample;
        sample.elapsedSeconds = i + 1.0;
        sample.operationsPerSecond = 8.0e8 - i;
        sample.slowestWorkerPerSecond = 0.9e8;
        sample.fastestWorkerPerSecond = 1.1e8;
        // Odd-numbered samples leave these readings unset, so the store must keep a missing
        // reading apart from a present one, zero included.
        if (i % 2 == 0) {
            sample.clockMhz = 3800 - i;
            sample.temperatureCelsius = 60.5 + i;
            sample.throttleEvents = std::uint64_t(i);
        }
        test.samples.push_back(sample);
    }
    return test;
}

// The program that records one run (record_one.cpp), built beside the test.
QString RecorderProgram() {
    // The suffix macro is joined to the literal at compile time. The resulting path points at the
    // recorder built next to the test executable.
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/history_record_one" ZENTARO_EXE_SUFFIX);
}

// Saves one environment variable when built and restores it when destroyed, or removes it if it
// was not set before. A test that changes HOME or XDG_DATA_HOME thus leaves the next test
// untouched, even when a failed check returns early.
class Environment {
public:
    explicit Environment(const char* name) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
        old_ = qgetenv(name);
    }
    ~Environment() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

// QTest runs the private slots below in the order they are declared. Each slot named with _data
// fills the rows for the slot of the same name without the suffix, which then runs once per row.
class TestHistory : public QObject {
    Q_OBJECT

private slots:
    // The hashing, the machine key and the choice of the database's folder.
    void sha256_data();
    void sha256();
    void machineKey();
    void location_data();
    void location();
    void recordsWhereTheUsersDataLives();

    // Keeping and reading back runs and stability tests, including migration from earlier layouts.
    void keepsEveryField();
    void queriesNewestFirst();
    void previousOfTheSameKind();
    void deleteAndImport();
    void migratesTheFirstLayout();
    void migratesTheSecondLayout();
    void keepsAStabilityTest();
    void stabilityTestsNewestFirst();
    void deletesAStabilityTestWithItsRows();
    void refusesAStabilityTest_data();
    void refusesAStabilityTest();

    // The faults a user can meet: locks, a full disk, no write access, damage, a newer layout, odd
    // file types and several writers at once.
    void lockedPastTheTimeout();
    void diskFull();
    void diskFullKeepsNoHalfStabilityTest();
    void readOnly_data();
    void readOnly();
    void damaged_data();
    void damaged();
    void olderDamagedCopyIsKept();
    void newerVersionIsOnlyRead_data();
    void newerVersionIsOnlyRead();
    void notAFileInItsPlace_data();
    void notAFileInItsPlace();
    void eightProgramsAtOnce();
};

// Each row pairs a message with the expected lowercase hex digest. The million-byte row carries
// the hash across many blocks.
void TestHistory::sha256_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("empty")
        << QByteArray()
        << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray(
                                "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The padding's edges: the length still fits in the block (55), just not
    // (56), one whole block (64).
    QTest::newRow("55 bytes") << QByteArray(55, 'a')
                              << QByteArray("9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e"
                                            "910f734318");
    QTest::newRow("56 bytes") << QByteArray(
                                     "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                              << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6eced"
                                            "d419db06c1");
    QTest::newRow("64 bytes") << QByteArray(64, 'a')
                              << QByteArray("ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337"
                                            "df154668eb");
    QTest::newRow("a million") << QByteArray(1'000'000, 'a')
                               << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d3"
                                             "9ccc7112cd0");
}

// The digest must match character for character, so Sha256Hex has to give lowercase hex with no
// separators.
void TestHistory::sha256() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, digest);
    QCOMPARE(QByteArray::fromStdString(Sha256Hex(message.toStdString())), digest);
}

// The key tells machines apart and never shows the identifier it came from.
void TestHistory::machineKey() {
    using zentaro::platform::MachineId;
    // A fixed machine identifier. The key made from it must be 64 characters long and must not
    // contain the identifier. It must equal MachineKeyOf of the same text and must change when one
    // character changes.
    zentaro::testing::FixedMachine machine(
        MachineId{MachineId::Status::Found, "0123456789abcdef0123456789abcdef"});
    const std::string key = MachineKey(machine);
    QCOMPARE(key.size(), std::size_t(64));
    QVERIFY(key.find("0123456789abcdef") == std::string::npos);
    QCOMPARE(key, MachineKeyOf("0123456789abcdef0123456789abcdef"));
    QVERIFY(key != MachineKeyOf("0123456789abcdef0123456789abcdee"));
    // When the identifier cannot be read, the key falls back to the fixed text "unknown" instead
    // of hashing anything.
    machine.id.status = MachineId::Status::Unreadable;
    QCOMPARE(MachineKey(machine), std::string("unknown"));
}

// An absolute XDG_DATA_HOME is used after it is cleaned up. For example, "/x/./y/../data//"
// becomes "/x/data". When the variable is unset, empty or relative, the path falls back to
// HOME/.local/share.
void TestHistory::location_data() {
    QTest::addColumn<QByteArray>("data"); // "-": not set
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("file");
    QTest::newRow("XDG_DATA_HOME")
        << QByteArray("/x/data") << QByteArray("/home/u") << "/x/data/zentaro/results.sqlite";
    QTest::newRow("not set") << QByteArray("-") << QByteArray("/home/u")
                             << "/home/u/.local/share/zentaro/results.sqlite";
    QTest::newRow("empty") << QByteArray("") << QByteArray("/home/u")
                           << "/home/u/.local/share/zentaro/results.sqlite";
    // The XDG rules say to ignore a relative one.
    QTest::newRow("relative") << QByteArray("data") << QByteArray("/home/u")
                              << "/home/u/.local/share/zentaro/results.sqlite";
    QTest::newRow("dots and slashes") << QByteArray("/x/./y/../data//") << QByteArray("/home/u")
                                      << "/x/data/zentaro/results.sqlite";
}

// On Windows the folder comes from the system instead of these variables, so the rows do not apply
// there.
void TestHistory::location() {
#ifdef Q_OS_WIN
    QSKIP("Windows names the local application-data folder itself");
#endif
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, home);
    QFETCH(QString, file);
    // Both guards are made before anything changes, so both variables are restored whichever check
    // fails.
    Environment keepData("XDG_DATA_HOME"), keepHome("HOME");
    if (data == "-")
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", data);
    qputenv("HOME", home);
    QCOMPARE(QString::fromStdString(DefaultDatabasePath()), file);
}

// The program's own way in: the folder is made where the user's data lives.
void TestHistory::recordsWhereTheUsersDataLives() {
#ifdef Q_OS_WIN
    // The shell's local application-data folder, which the environment names too.
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    // Without the variable there is nothing to compare the path against.
    if (local.isEmpty())
        QSKIP("LOCALAPPDATA is not set");
    // Compared in lower case, because Windows paths ignore case. The expected path is cleaned and
    // given native separators, as the store's path has.
    QCOMPARE(QString::fromStdString(DefaultDatabasePath()).toLower(),
             QDir::toNativeSeparators(QDir::cleanPath(local) + "/KESTRIX/Zentaro/results.sqlite")
                 .toLower());
    // Leaves the test on Windows, so the code after it runs only on other systems.
    return;
#endif
    // With XDG_DATA_HOME unset and HOME pointing into a temporary folder, the default path lands
    // in .local/share/zentaro under that folder. None of those folders exist yet, so the first
    // Record has to create them.
    QTemporaryDir dir;
    Environment keepData("XDG_DATA_HOME"), keepHome("HOME");
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(dir.path()));
    HistoryStore store(DefaultDatabasePath());
    const auto kept = store.Record(SampleRun(5));
    QVERIFY2(kept.outcome.done, kept.outcome.reason.c_str());
    QVERIFY(QFileInfo(dir.filePath(".local/share/zentaro/results.sqlite")).isFile());
}

// The values test the edges of each field. The operation count is beyond 32 bits, the elapsed time
// has fifteen digits and 1e12/3 has no exact decimal form. The processor name mixes quotes with
// SQL text that must be kept as plain data, and the clocks are -1.
void TestHistory::keepsEveryField() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("results.sqlite").toStdString();
    Run run = SampleRun(1'733'000'000'123'456, "Floating-Point Arithmetic", true);
    run.source = Source::CommandLine;
    run.workers = 16;
    run.operations = 9'000'000'000'000;
    run.elapsedSeconds = 0.123456789012345;
    run.operationsPerSecond = 1.0e12 / 3.0;
    run.processorName = "Prozessor „Schnell“ 'x'); DROP TABLE runs; --";
    run.baseClockMhz = -1;
    run.currentClockMhz = -1;
    run.warnings = {"The power supply is the battery.",
                    "Another program takes 40 % of the processor."};
    // A temporary store records the run and is destroyed at once, so the read below goes through a
    // fresh connection.
    const auto kept = HistoryStore(path).Record(run);
    QVERIFY2(kept.outcome.done, kept.outcome.reason.c_str());
    // The answer's value is the id of the new row.
    QVERIFY(kept.value > 0);

    // Read by a store of its own, as the window reads what zentaro-cli kept.
    const auto read = HistoryStore(path).Runs({}, 10);
    QVERIFY2(read.outcome.done, read.outcome.reason.c_str());
    QCOMPARE(read.value.size(), std::size_t(1));
    // The sample had no id, so the id that was given out is set on it. Every other field must then
    // come back unchanged.
    run.id = kept.value;
    QVERIFY(read.value[0] == run);
}

void TestHistory::queriesNewestFirst() {
    QTemporaryDir dir;
    HistoryStore store(dir.filePath("results.sqlite").toStdString());
    const std::string a = MachineKeyOf("machine-a"), b = MachineKeyOf("machine-b");
    // Kept out of order: the order comes from the start times.
    for (const Run& run : {SampleRun(30, "Default", false, a), SampleRun(10, "Default", true, a),
                           SampleRun(50, "Bitwise Logic", false, b),
                           SampleRun(20, "Default", false, b), SampleRun(40, "Default", false, a)})
        QVERIFY(store.Record(run).outcome.done);

    // Lists the start times that Runs returns for one filter, limit and offset, ignoring the
    // outcome.
    const auto starts = [&](const Filter& filter, int limit, qint64 offset) {
        QList<qint64> out;
        for (const Run& run : store.Runs(filter, limit, offset).value)
            out << run.startedUtcUs;
        return out;
    };
    QCOMPARE(starts({}, 100, 0), (QList<qint64>{50, 40, 30, 20, 10}));
    QCOMPARE(starts({}, 2, 0), (QList<qint64>{50, 40}));
    // Offset 4 skips 50, 40, 30 and 20, so the limit of 2 finds only 10. Offset 5 skips all five
    // runs.
    QCOMPARE(starts({}, 2, 4), (QList<qint64>{10}));
    QCOMPARE(starts({}, 2, 5), QList<qint64>{});
    // The filter's fields are the test type, the single or multi-core choice and the machine key,
    // in that order. A nullopt matches any value.
    QCOMPARE(starts({"Default", std::nullopt, std::nullopt}, 100, 0),
             (QList<qint64>{40, 30, 20, 10}));
    QCOMPARE(starts({"Default", false, std::nullopt}, 100, 0), (QList<qint64>{40, 30, 20}));
    QCOMPARE(starts({std::nullopt, true, std::nullopt}, 100, 0), QList<qint64>{10});
    // Default, single-core, machine a: 30 and 40. Run 10 is multi-core, and 20 belongs to machine
    // b.
    QCOMPARE(starts({"Default", false, a}, 100, 0), (QList<qint64>{40, 30}));
    // Machine b has 50 and 20. Skipping one and taking one gives 20.
    QCOMPARE(starts({std::nullopt, std::nullopt, b}, 1, 1), QList<qint64>{20});
    QCOMPARE(starts({"no such type", std::nullopt, std::nullopt}, 100, 0), QList<qint64>{});

    // Count applies the same filters as Runs but ignores limit and offset.
    QCOMPARE(store.Count({}).value, qint64(5));
    QCOMPARE(store.Count({"Default", false, a}).value, qint64(2));
    QCOMPARE(store.Count({std::nullopt, std::nullopt, b}).value, qint64(2));
}

// The run a new result is compared with: same machine, test type and core
// count, started before it; none for the first of its kind.
void TestHistory::previousOfTheSameKind() {
    // The run at 50 is never recorded; it only serves as the query. Of the runs kept, 20 is
    // multi-core, 30 is on machine b and 40 is another type. Run 60 started after 50, so only 10
    // qualifies.
    QTemporaryDir dir;
    HistoryStore store(dir.filePath("results.sqlite").toStdString());
    const std::string a = MachineKeyOf("machine-a"), b = MachineKeyOf("machine-b");
    for (const Run& run :
         {SampleRun(10, "Default", false, a), SampleRun(20, "Default", true, a),
          SampleRun(30, "Default", false, b), SampleRun(40, "Bitwise Logic", false, a),
          SampleRun(60, "Default", false, a)})
        QVERIFY(store.Record(run).outcome.done);

    const Run newest = SampleRun(50, "Default", false, a);
    const auto previous = store.Previous(newest);
    QVERIFY(previous.outcome.done);
    QVERIFY(previous.value.has_value());
    QCOMPARE(previous.value->startedUtcUs, qint64(10));
    // When nothing of the same kind was run before, the query still succeeds and simply returns an
    // empty optional.
    const auto first = store.Previous(SampleRun(50, "Integer Arithmetic", false, a));
    QVERIFY(first.outcome.done);
    QVERIFY(!first.value.has_value());
}

// Three runs start at 10, 20 and 30. The ids they get back are deleted below.
void TestHistory::deleteAndImport() {
    QTemporaryDir dir;
    HistoryStore mine(dir.filePath("results.sqlite").toStdString());
    std::vector<std::int64_t> ids;
    for (int i = 1; i <= 3; ++i)
        ids.push_back(mine.Record(SampleRun(i * 10)).value);
    // The nonexistent id 999'999 is skipped quietly, so the count shows only the two rows that
    // were actually removed.
    const auto deleted = mine.Delete({ids[0], ids[2], 999'999});
    QVERIFY(deleted.outcome.done);
    QCOMPARE(deleted.value, 2);
    QCOMPARE(mine.Count({}).value, qint64(1));
    // One machine cannot have started two runs at the same moment.
    const auto twice = mine.Record(SampleRun(20));
    QVERIFY(!twice.outcome.done);
    QVERIFY2(twice.outcome.reason.find("same start time") != std::string::npos,
             twice.outcome.reason.c_str());
    QVERIFY(twice.outcome.sameStartKept);

    // Another machine's history, read without being changed, brought in twice.
    HistoryStore other(dir.filePath("other.sqlite").toStdString());
    const std::string b = MachineKeyOf("machine-b");
    QVERIFY(other.Record(SampleRun(20, "Default", false, b)).outcome.done);
    QVERIFY(other.Record(SampleRun(30, "Default", false, b)).outcome.done);
    // A read-only store of the other file can list its runs but refuses to record one.
    HistoryStore theirs(other.path(), StoreOptions{.readOnly = true});
    const auto rows = theirs.Runs({}, 100);
    QVERIFY(rows.outcome.done);
    QVERIFY(!theirs.Record(SampleRun(99)).outcome.done);

    // Machine b's runs at 20 and 30 are both added. The run at 20 shares its start time with the
    // one kept here, but it comes from another machine.
    auto imported = mine.Import(rows.value);
    QVERIFY2(imported.outcome.done, imported.outcome.reason.c_str());
    QCOMPARE(imported.value.added, 2);
    QCOMPARE(imported.value.alreadyThere, 0);
    // Same machine and start time as the run kept here: the same run, not another.
    std::vector<Run> again = rows.value;
    again.push_back(SampleRun(20));
    // This time b's two runs are already present. The added SampleRun(20) matches the run kept for
    // machine a, so all three count as already there and the total stays at 3.
    imported = mine.Import(again);
    QVERIFY(imported.outcome.done);
    QCOMPARE(imported.value.added, 0);
    QCOMPARE(imported.value.alreadyThere, 3);
    QCOMPARE(mine.Count({}).value, qint64(3));
    QCOMPARE(mine.Count({std::nullopt, std::nullopt, b}).value, qint64(2));
}

// A file in the first layout, built from a script in the test data. Opening it through the store
// must upgrade it in place.
void TestHistory::migratesTheFirstLayout() {
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    {
        RawDatabase raw(path);
        QVERIFY(raw.Exec(ReadAll(QStringLiteral(ZENTARO_TEST_DATA "/history/schema-v1.sql"))));
    }
    HistoryStore store(path.toStdString());
    const auto rows = store.Runs({}, 10);
    QVERIFY2(rows.outcome.done, rows.outcome.reason.c_str());
    QCOMPARE(rows.value.size(), std::size_t(2));
    // Columns that the first layout lacks come back as their empty form: a clock of -1, an empty
    // kernel and no warnings.
    QCOMPARE(rows.value[0].source, Source::CommandLine);
    QCOMPARE(rows.value[0].currentClockMhz, -1);
    QCOMPARE(rows.value[0].operations, qint64(8'000'000'000));
    QCOMPARE(rows.value[1].processorName, std::string("Old CPU"));
    QCOMPARE(rows.value[1].kernel, std::string());
    QVERIFY(rows.value[1].warnings.empty());
    // Runs({}, 1) returns the newest run, and the check below expects that to be this one. This
    // shows the warnings column added by the migration works.
    Run run = SampleRun(1'800'000'000'000'000);
    run.warnings = {"a warning"};
    QVERIFY(store.Record(run).outcome.done);
    QCOMPARE(store.Runs({}, 1).value.at(0).warnings, run.warnings);

    RawDatabase raw(path);
    // After the upgrade the file carries the current layout number and three indexes whose names
    // begin with runs_.
    QCOMPARE(raw.Int("PRAGMA user_version"), qint64(HistoryStore::kSchemaVersion));
    QCOMPARE(raw.Int("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE "
                     "'runs_%'"),
             qint64(3));
}

// A history of the second layout keeps its runs and takes stability tests.
void TestHistory::migratesTheSecondLayout() {
    // A file in the second layout, with three runs and no stability tables yet.
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    {
        RawDatabase raw(path);
        QVERIFY(raw.Exec(ReadAll(QStringLiteral(ZENTARO_TEST_DATA "/history/schema-v2.sql"))));
    }
    HistoryStore store(path.toStdString());
    const auto rows = store.Runs({}, 10);
    QVERIFY2(rows.outcome.done, rows.outcome.reason.c_str());
    QCOMPARE(rows.value.size(), std::size_t(3));
    QCOMPARE(rows.value[0].machineKey, std::string("key-two"));
    QCOMPARE(rows.value[0].baseClockMhz, -1);
    QCOMPARE(rows.value[1].testType, std::string("Bitwise Logic"));
    QCOMPARE(rows.value[1].kernel, std::string("6.1.0-18-amd64"));
    QCOMPARE(rows.value[1].warnings,
             (std::vector<std::string>{"The power supply is the battery.",
                                       "Another program takes 40 % of the processor."}));
    QCOMPARE(rows.value[2].operationsPerSecond, 400000000.0);
    QCOMPARE(store.Count({std::nullopt, std::nullopt, std::string("key-one")}).value, qint64(2));
    // Reading stability tests from a layout without them gives zero rather than an error.
    QCOMPARE(store.StabilityCount({}).value, qint64(0));

    // The upgrade must have added the tables for stability tests, since one can be kept with its
    // three samples.
    const auto kept = store.RecordStability(SampleStability(1'720'000'000'000'000));
    QVERIFY2(kept.outcome.done, kept.outcome.reason.c_str());
    QCOMPARE(store.StabilitySamples(kept.value).value.size(), std::size_t(3));
    QCOMPARE(RawDatabase(path).Int("PRAGMA user_version"), qint64(HistoryStore::kSchemaVersion));
}

void TestHistory::keepsAStabilityTest() {
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    // Five samples start with readings at 0, 2 and 4. The changes below give sample 1 a throttle
    // count of 0 and sample 3 a very large one, and sample 4 a temperature below zero.
    StabilityTest test = SampleStability(1'733'000'000'123'456, 5, "Trigonometric", 16);
    test.source = Source::CommandLine;
    test.plannedSeconds = 0;
    test.elapsedSeconds = 4.987654321;
    test.stoppedByUser = true;
    test.verdictKind = "unstable";
    test.verdictText = "Unstable: logical processor 5 computed a wrong value after 0 min 03 s";
    test.processorName = "Prozessor „Schnell“ 'x'); DROP TABLE stability_tests; --";
    // Beyond the signed 64-bit range: kept whole all the same.
    test.errors = {{5, 3.25, 0xFFFF'FFFF'FFFF'FFFFull, 0x8000'0000'0000'0001ull}, {0, 4.5, 7, 0}};
    // A count of 0 is a reading, not a missing one.
    test.samples[1].throttleEvents = 0;
    test.samples[3].throttleEvents = 0xFFFF'FFFF'FFFF'FFF0ull;
    test.samples[4].temperatureCelsius = -12.75;

    // Kept by a temporary store that closes at once.
    const auto kept = HistoryStore(path.toStdString()).RecordStability(test);
    QVERIFY2(kept.outcome.done, kept.outcome.reason.c_str());
    QVERIFY(kept.value > 0);

    // Read by a store of its own, as the window reads what zentaro-cli kept.
    HistoryStore reader(path.toStdString());
    const auto listed = reader.StabilityTests({}, 10);
    QVERIFY2(listed.outcome.done, listed.outcome.reason.c_str());
    QCOMPARE(listed.value.size(), std::size_t(1));
    test.id = kept.value;
    // A listing returns tests without their samples, so it is compared with a copy that has none.
    // The samples are read by id and compared on their own.
    StabilityTest withoutSamples = test;
    withoutSamples.samples.clear();
    QVERIFY(listed.value[0] == withoutSamples);
    const auto samples = reader.StabilitySamples(kept.value);
    QVERIFY2(samples.outcome.done, samples.outcome.reason.c_str());
    QVERIFY(samples.value == test.samples);
    // A stability test is not a benchmark run.
    QCOMPARE(reader.Count({}).value, qint64(0));

    RawDatabase raw(path);
    // Samples 1 and 3 lack clock and temperature readings, which gives 2 NULLs each. Every sample
    // now has a throttle count, so there are no NULLs there. A count of 0 is stored for sample 0
    // (i = 0) and sample 1, which makes 2.
    QCOMPARE(raw.Int("SELECT count(*) FROM stability_samples WHERE clock_mhz IS NULL"), qint64(2));
    QCOMPARE(raw.Int("SELECT count(*) FROM stability_samples WHERE temperature_c IS NULL"),
             qint64(2));
    QCOMPARE(raw.Int("SELECT count(*) FROM stability_samples WHERE throttle_events IS NULL"),
             qint64(0));
    QCOMPARE(raw.Int("SELECT count(*) FROM stability_samples WHERE throttle_events = 0"),
             qint64(2));
    // An id with no test behind it yields an empty list of samples.
    QCOMPARE(reader.StabilitySamples(kept.value + 1).value.size(), std::size_t(0));
}

void TestHistory::stabilityTestsNewestFirst() {
    QTemporaryDir dir;
    HistoryStore store(dir.filePath("results.sqlite").toStdString());
    const std::string a = MachineKeyOf("machine-a"), b = MachineKeyOf("machine-b");
    // One benchmark run is kept as well, to show that the two kinds of record are counted apart.
    QVERIFY(store.Record(SampleRun(25)).outcome.done);
    // Kept out of order: the order comes from the start times.
    for (const StabilityTest& test :
         {SampleStability(30, 2, "Default", 8, a), SampleStability(10, 2, "Default", 1, a),
          SampleStability(50, 2, "Bitwise Logic", 8, b), SampleStability(20, 2, "Default", 8, b),
          SampleStability(40, 2, "Default", 1, a)})
        QVERIFY(store.RecordStability(test).outcome.done);

    // Adds -1 after any test that arrives with samples, so a listing that carried samples would
    // fail the comparisons below.
    const auto starts = [&](const Filter& filter, int limit, qint64 offset) {
        QList<qint64> out;
        for (const StabilityTest& test : store.StabilityTests(filter, limit, offset).value) {
            out << test.startedUtcUs;
            if (!test.samples.empty())
                out << -1; // a listing comes without samples
        }
        return out;
    };
    QCOMPARE(starts({}, 100, 0), (QList<qint64>{50, 40, 30, 20, 10}));
    // Offset 3 skips 50, 40 and 30.
    QCOMPARE(starts({}, 2, 3), (QList<qint64>{20, 10}));
    QCOMPARE(starts({"Default", std::nullopt, std::nullopt}, 100, 0),
             (QList<qint64>{40, 30, 20, 10}));
    // For stability tests, multi-core is taken from the worker count: 8 workers counts as
    // multi-core and 1 as single-core. Of the Default tests that leaves 30 and 20.
    QCOMPARE(starts({"Default", true, std::nullopt}, 100, 0), (QList<qint64>{30, 20}));
    QCOMPARE(starts({std::nullopt, false, a}, 100, 0), (QList<qint64>{40, 10}));
    QCOMPARE(starts({std::nullopt, std::nullopt, b}, 1, 1), QList<qint64>{20});
    QCOMPARE(store.StabilityCount({}).value, qint64(5));
    // Default, multi-core, machine b: only the test at 20.
    QCOMPARE(store.StabilityCount({"Default", true, b}).value, qint64(1));
    QCOMPARE(store.Count({}).value, qint64(1));
}

void TestHistory::deletesAStabilityTestWithItsRows() {
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    HistoryStore store(path.toStdString());
    std::vector<std::int64_t> ids;
    for (int i = 1; i <= 3; ++i) {
        // Each test has 4 samples and one error record, so three tests give 12 samples and 3
        // errors.
        StabilityTest test = SampleStability(i * 10, 4);
        test.errors = {{1, 2.0, 10, 11}};
        ids.push_back(store.RecordStability(test).value);
    }
    // A benchmark run starting at 10, the same time as the first stability test. It is refused
    // neither here nor when that test is deleted.
    const std::int64_t run = store.Record(SampleRun(10)).value;
    // Deletes the first and third tests along with their 8 samples and 2 errors. This leaves 4
    // samples and 1 error row.
    const auto deleted = store.DeleteStability({ids[0], ids[2], 999'999});
    QVERIFY2(deleted.outcome.done, deleted.outcome.reason.c_str());
    QCOMPARE(deleted.value, 2);
    QCOMPARE(store.StabilityCount({}).value, qint64(1));
    QCOMPARE(store.StabilitySamples(ids[1]).value.size(), std::size_t(4));
    RawDatabase raw(path);
    QCOMPARE(raw.Int("SELECT count(*) FROM stability_samples"), qint64(4));
    QCOMPARE(raw.Int("SELECT count(*) FROM stability_errors"), qint64(1));
    // The runs are another table: the same number there means another row.
    QCOMPARE(store.Count({}).value, qint64(1));
    QCOMPARE(store.Runs({}, 1).value.at(0).id, run);
}

// Each row names the fault to put into the test and a piece of text the refusal must contain.
void TestHistory::refusesAStabilityTest_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("same start") << "same start"
                                << "same start time is kept already";
    QTest::newRow("unknown verdict") << "verdict"
                                     << "is not one this program knows";
    QTest::newRow("no workers") << "workers"
                                << "not the record of a finished stability test";
    QTest::newRow("elapsed not a number") << "elapsed"
                                          << "not the record of a finished";
    QTest::newRow("speed not a number") << "speed"
                                        << "one of its samples is not a number";
}

// A good test at 10 is kept first. The faulty one starts at 20, except for the duplicate, which
// reuses 10.
void TestHistory::refusesAStabilityTest() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    HistoryStore store(dir.filePath("results.sqlite").toStdString());
    QVERIFY(store.RecordStability(SampleStability(10)).outcome.done);
    StabilityTest test = SampleStability(fault == "same start" ? 10 : 20);
    if (fault == "verdict")
        test.verdictKind = "fine";
    else if (fault == "workers")
        test.workers = 0;
    else if (fault == "elapsed")
        test.elapsedSeconds = std::numeric_limits<double>::quiet_NaN();
    else if (fault == "speed")
        test.samples[1].operationsPerSecond = std::numeric_limits<double>::infinity();
    // Every refusal begins with the same prefix. Only the duplicate sets sameStartKept, and the
    // good test remains the only one kept.
    const auto kept = store.RecordStability(test);
    QVERIFY(!kept.outcome.done);
    QVERIFY2(kept.outcome.reason.starts_with("The result could not be kept: "),
             kept.outcome.reason.c_str());
    QVERIFY2(kept.outcome.reason.find(reason.toStdString()) != std::string::npos,
             kept.outcome.reason.c_str());
    QCOMPARE(kept.outcome.sameStartKept, fault == "same start");
    QCOMPARE(store.StabilityCount({}).value, qint64(1));
    // Whatever id the refused answer carries, no samples are stored under it.
    QCOMPARE(store.StabilitySamples(kept.value).value.size(), std::size_t(0));
}

// Another program holds the write lock longer than the store waits.
void TestHistory::lockedPastTheTimeout() {
    // The store waits only 200 ms for a lock, so the test fails quickly instead of waiting out a
    // long timeout.
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    HistoryStore store(path.toStdString(),
                       StoreOptions{.busyTimeout = std::chrono::milliseconds(200)});
    // Opening first creates the file and its tables, so the other connection locks an existing
    // database.
    QVERIFY(store.Open().done);
    RawDatabase other(path);
    // BEGIN IMMEDIATE takes the write lock at once and keeps it until the COMMIT below.
    QVERIFY(other.Exec("BEGIN IMMEDIATE"));
    const auto kept = store.Record(SampleRun(1));
    QVERIFY(!kept.outcome.done);
    QVERIFY2(kept.outcome.reason.starts_with("The result could not be kept: "),
             kept.outcome.reason.c_str());
    QVERIFY2(kept.outcome.reason.find("in use by another program") != std::string::npos,
             kept.outcome.reason.c_str());
    // The reason has to fit on one line.
    QVERIFY(kept.outcome.reason.find('\n') == std::string::npos);
    // Reading does not wait for a writer.
    QVERIFY(store.Count({}).outcome.done);
    QVERIFY(other.Exec("COMMIT"));
    // The same start time now goes in, so the failed attempt left nothing behind.
    QVERIFY(store.Record(SampleRun(1)).outcome.done);
}

// The database may grow no further, as on a full disk: SQLite's own "full".
void TestHistory::diskFull() {
    // The page limit is set to the file's current size, so the database cannot grow at all.
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    QVERIFY(MakeHistory(path, 1));
    const qint64 pages = RawDatabase(path).Int("PRAGMA page_count");
    HistoryStore store(path.toStdString(), StoreOptions{.maxPageCount = pages});
    Run big = SampleRun(2);
    // A 64 KiB name needs more pages than are allowed, so the insert runs into SQLite's full
    // error.
    big.processorName = std::string(64 * 1024, 'x');
    const auto kept = store.Record(big);
    QVERIFY(!kept.outcome.done);
    QVERIFY2(kept.outcome.reason.find(" is full.") != std::string::npos,
             kept.outcome.reason.c_str());
    // Nothing of it is left half kept.
    QCOMPARE(store.Count({}).value, qint64(1));
}

// An hour's samples that do not fit: none of them, nor the test, is kept.
void TestHistory::diskFullKeepsNoHalfStabilityTest() {
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    QVERIFY(MakeHistory(path, 1));
    const qint64 pages = RawDatabase(path).Int("PRAGMA page_count");
    // Eight pages of room: enough for a test of 10 samples, but not for 3600.
    HistoryStore store(path.toStdString(), StoreOptions{.maxPageCount = pages + 8});
    const auto kept = store.RecordStability(SampleStability(2, 3600));
    QVERIFY(!kept.outcome.done);
    QVERIFY2(kept.outcome.reason.find(" is full.") != std::string::npos,
             kept.outcome.reason.c_str());
    QCOMPARE(store.StabilityCount({}).value, qint64(0));
    // The test row and its samples are written as one unit. When the samples do not fit, neither
    // row is left behind.
    QCOMPARE(RawDatabase(path).Int("SELECT count(*) FROM stability_samples"), qint64(0));
    // A short one still fits.
    QVERIFY(store.RecordStability(SampleStability(3, 10)).outcome.done);
}

void TestHistory::readOnly_data() {
    // Says whether a history exists before the permissions are taken away.
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("lockFile"); // the file itself read-only, rather than the folder
    QTest::newRow("new, read-only folder") << false << false;
    QTest::newRow("existing, read-only folder") << true << false;
    QTest::newRow("existing, read-only file") << true << true;
}

// Seen by a real process of an ordinary user, as zentaro-cli would meet it:
// root writes whatever the permissions say, so as root the recording program
// runs as "nobody".
void TestHistory::readOnly() {
    // The history is made before any permissions change, while the folder can still be written.
    QFETCH(bool, existing);
    QFETCH(bool, lockFile);
    QTemporaryDir dir;
    const QString folder = dir.filePath("zentaro");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/results.sqlite";
    if (existing)
        QVERIFY(MakeHistory(path, 1));
    const QByteArray before = existing ? ReadAll(path) : QByteArray();
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                     QFile::ExeOther;
    const auto readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
    // The temporary folder keeps its owner's write bit so it can still be removed at the end.
    // Group and others lose write access there.
    QVERIFY(QFile::setPermissions(dir.path(), readable | QFile::WriteOwner));
    // With lockFile the folder stays open, so only the file itself refuses writes. Otherwise the
    // read-only folder blocks a new file and a journal beside an existing one.
    QVERIFY(QFile::setPermissions(folder, lockFile ? all : readable));
    // With lockFile the file becomes read-only for everyone. Otherwise it stays writable and only
    // loses its execute bits.
    if (existing)
        QVERIFY(QFile::setPermissions(
            path, lockFile ? QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther
                           : QFile::Permissions(all & ~QFile::ExeOwner & ~QFile::ExeGroup &
                                                ~QFile::ExeOther)));
    // Gives back full permissions whenever the test ends, including a skip or a failed check. This
    // lets QTemporaryDir remove everything.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder, all);
        QFile::setPermissions(path, all);
    });

#ifdef Q_OS_WIN
    QSKIP("a folder's or file's read-only attribute is not what keeps a user out on Windows");
#endif
    QString program = RecorderProgram();
    QStringList arguments{path, "0"};
    {
        // If this process can still open the file or create a probe, the permissions do not bind
        // it. The recorder then runs through setpriv as user and group 65534 with no extra groups.
        // The probe file is removed again so it does not count as a change.
        QFile probe(lockFile ? path : folder + "/probe");
        if (probe.open(QIODevice::ReadWrite)) { // root: the permissions do not stop it
            probe.close();
            if (!lockFile)
                probe.remove();
            const QString setpriv = QStandardPaths::findExecutable("setpriv");
            if (setpriv.isEmpty())
                QSKIP("running as root, and there is no setpriv to run as another user");
            arguments = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} +
                        arguments;
            program = setpriv;
        }
    }
    QProcess recorder;
    recorder.start(program, arguments);
    // Waits at most 30 s and kills a recorder that is still running, so no process outlives the
    // test.
    const bool ended = recorder.waitForFinished(30'000);
    if (!ended)
        recorder.kill();
    QVERIFY2(ended, "the recording program was still running after 30 s");
    const QByteArray reason = recorder.readAllStandardError();
    // Exit code 1 is the recorder's path for a run that was not kept; a wrong argument count would
    // give 2 instead. The reason must be a single line.
    QCOMPARE(recorder.exitCode(), 1);
    QVERIFY2(reason.startsWith("The result could not be kept: ") &&
                 reason.contains("cannot be written") && reason.count('\n') == 1,
             reason.constData());
    // Without an earlier history none is created, and an existing file stays byte for byte the
    // same.
    QCOMPARE(QFileInfo::exists(path), existing);
    if (existing)
        QCOMPARE(ReadAll(path), before);
}

void TestHistory::damaged_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a database") << "text";
    QTest::newRow("fails the quick check") << "page";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("header only") << "header";
}

// Moved aside, never deleted, a new history started, and the user told once.
void TestHistory::damaged() {
    // The text case is a file longer than SQLite's 100-byte header that is no database at all. The
    // other cases damage a real history of 200 runs, which is large enough to span more than four
    // pages.
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    if (kind == "text") {
        QVERIFY(WriteAll(path, "[Settings]\nShowUpdate=1\nthis is no database at all, but it is "
                               "somebody's file and longer than a header of one hundred bytes\n"));
    } else {
        QVERIFY(MakeHistory(path, 200));
        QByteArray bytes = ReadAll(path);
        const qint64 pageSize = RawDatabase(path).Int("PRAGMA page_size");
        QVERIFY(bytes.size() > 4 * pageSize);
        if (kind == "page") // the table's first page: a kind of page there is none of
            bytes[pageSize] = char(0x55);
        else if (kind == "truncated")
            bytes.truncate(bytes.size() / 2 + 100);
        else
            bytes.truncate(100);
        QVERIFY(WriteAll(path, bytes));
    }
    // Saved so the copy that was moved aside can be compared byte for byte.
    const QByteArray damagedBytes = ReadAll(path);

    HistoryStore store(path.toStdString());
    const auto kept = store.Record(SampleRun(7));
    // Recording still succeeds. The damaged file is renamed to the path plus ".damaged-" and
    // today's date, and a new history holds the run.
    QVERIFY2(kept.outcome.done, kept.outcome.reason.c_str());
    const QString aside = path + ".damaged-" + Today();
    QCOMPARE(QString::fromStdString(kept.outcome.movedAside), aside);
    QCOMPARE(ReadAll(aside), damagedBytes);
    QCOMPARE(store.Count({}).value, qint64(1));
    // The move is reported only once. The next Record on the same store reports nothing moved.
    QVERIFY(store.Record(SampleRun(8)).outcome.movedAside.empty());
    // A store of its own (the next start) finds the new history whole.
    const auto next = HistoryStore(path.toStdString()).Count({});
    QVERIFY(next.outcome.done && next.outcome.movedAside.empty());
    QCOMPARE(next.value, qint64(2));
}

// A copy damaged earlier the same day already has the plain name. The new copy gets "-2" added,
// and the earlier one is left unchanged.
void TestHistory::olderDamagedCopyIsKept() {
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    const QString first = path + ".damaged-" + Today();
    QVERIFY(WriteAll(first, "damaged earlier today"));
    // 4096 bytes of 'z' is not a database, so it is moved aside.
    QVERIFY(WriteAll(path, QByteArray(4096, 'z')));
    const auto kept = HistoryStore(path.toStdString()).Record(SampleRun(1));
    QVERIFY2(kept.outcome.done, kept.outcome.reason.c_str());
    QCOMPARE(QString::fromStdString(kept.outcome.movedAside), first + "-2");
    QCOMPARE(ReadAll(first), QByteArray("damaged earlier today"));
    QCOMPARE(ReadAll(first + "-2"), QByteArray(4096, 'z'));
}

void TestHistory::newerVersionIsOnlyRead_data() {
    QTest::addColumn<bool>("wal");
    QTest::newRow("rollback journal") << false;
    QTest::newRow("WAL") << true;
}

// Runs in both journal modes, since the file must stay byte for byte the same either way.
void TestHistory::newerVersionIsOnlyRead() {
    QFETCH(bool, wal);
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    QVERIFY(MakeHistory(path, 2, wal));
    {
        RawDatabase raw(path);
        // What a later layout might add; this version must not trip over it.
        QVERIFY(raw.Exec("ALTER TABLE runs ADD COLUMN later TEXT; PRAGMA user_version = 99"));
    }
    const QByteArray before = ReadAll(path);

    // The store reads the runs and flags the newer layout, but every write is refused: Record,
    // Delete, Import, RecordStability and DeleteStability.
    HistoryStore store(path.toStdString());
    const auto rows = store.Runs({}, 10);
    QVERIFY2(rows.outcome.done, rows.outcome.reason.c_str());
    QVERIFY(rows.outcome.newerVersion);
    QCOMPARE(rows.value.size(), std::size_t(2));
    const auto kept = store.Record(SampleRun(3));
    QVERIFY(!kept.outcome.done);
    QVERIFY(kept.outcome.newerVersion);
    QVERIFY2(kept.outcome.reason.find("newer version") != std::string::npos,
             kept.outcome.reason.c_str());
    QVERIFY(!store.Delete({rows.value[0].id}).outcome.done);
    QVERIFY(!store.Import({SampleRun(4)}).outcome.done);
    // The stability tables exist, because MakeHistory built the file at the current layout before
    // the number was raised.
    QVERIFY(store.StabilityTests({}, 10).outcome.done);
    const auto stability = store.RecordStability(SampleStability(5));
    QVERIFY(!stability.outcome.done);
    QVERIFY(stability.outcome.newerVersion);
    QVERIFY(!store.DeleteStability({1}).outcome.done);
    QCOMPARE(ReadAll(path), before);
    QCOMPARE(RawDatabase(path).Int("PRAGMA user_version"), qint64(99));
}

void TestHistory::notAFileInItsPlace_data() {
    QTest::addColumn<QString>("kind");
    // An empty string means the odd entry takes the database's own place. Otherwise it takes the
    // place of the named journal beside it.
    QTest::addColumn<QString>("where"); // "" the database, or the suffix of its journal
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo"
                          << ""
                          << "is not a regular file";
    QTest::newRow("link to a device") << "device"
                                      << ""
                                      << "is not a regular file";
    QTest::newRow("folder") << "folder"
                            << ""
                            << "is a folder";
    QTest::newRow("link to nothing") << "dangling"
                                     << ""
                                     << "is a link that leads nowhere";
    QTest::newRow("FIFO as its journal") << "fifo"
                                         << "-wal"
                                         << "is not a regular file";
}

// Refused as the settings file is: at once, and nothing there replaced.
void TestHistory::notAFileInItsPlace() {
    // Rows are skipped where the platform cannot make FIFOs or device links, or cannot make
    // symbolic links.
    QFETCH(QString, kind);
    QFETCH(QString, where);
    QFETCH(QString, reason);
    using namespace zentaro::testing;
    if (const char* why = SpecialFilesMissing(); why && (kind == "fifo" || kind == "device"))
        QSKIP(why);
    if (const char* why = SymbolicLinksMissing(); why && (kind == "device" || kind == "dangling"))
        QSKIP(why);
    QTemporaryDir dir;
    const QString path = dir.filePath("results.sqlite");
    const QString odd = path + where;
    // For a journal row, a real history is made first and the odd entry is placed beside it.
    if (!where.isEmpty())
        QVERIFY(MakeHistory(path, 1));
    QStringList fifos;
    if (kind == "fifo") {
        QVERIFY(MakeFifo(odd));
        fifos << odd;
    } else if (kind == "device") {
        QVERIFY(MakeDeviceLink(odd));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(odd + "/inside"));
    } else {
        QVERIFY(QFile::link(dir.filePath("nothing"), odd));
    }
    // Kept so the kind of entry can be checked to be unchanged afterwards.
    const QFileInfo before(odd);

    Answer<std::int64_t> kept;
    // Opening a FIFO can block until the other end opens. The call therefore has to finish within
    // 20 s, with the FIFOs handed to FinishesInTime.
    QVERIFY(FinishesInTime([&] { kept = HistoryStore(path.toStdString()).Record(SampleRun(1)); },
                           fifos, std::chrono::seconds(20)));
    QVERIFY(!kept.outcome.done);
    QVERIFY2(kept.outcome.reason.find(reason.toStdString()) != std::string::npos &&
                 kept.outcome.reason.ends_with("; it is left as it is."),
             kept.outcome.reason.c_str());
    // Unlike a damaged file, an odd entry is neither moved aside nor replaced.
    QVERIFY(kept.outcome.movedAside.empty());
    const QFileInfo after(odd);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.isFile(), before.isFile());
    // A dangling link must not be followed to create its target.
    QVERIFY(!QFileInfo::exists(dir.filePath("nothing")));
    if (kind == "folder")
        QVERIFY(QFileInfo(odd + "/inside").isDir());
    // QDir::System lists FIFOs and dangling links as well. Only the odd entry may be there, or the
    // history and its odd journal, so nothing was added beside them.
    QCOMPARE(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
        where.isEmpty() ? 1 : 2);
}

// Eight programs record at the same moment: each waits its turn, none is lost.
void TestHistory::eightProgramsAtOnce() {
    QTemporaryDir dir;
    // The folder "data" does not exist yet, so the eight processes may race to create both it and
    // the database.
    const QString path = dir.filePath("data/results.sqlite");
    const QString helper = RecorderProgram();
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < 8; ++i) {
        auto& process = processes.emplace_back(std::make_unique<QProcess>());
        process->setProgram(helper);
        // The number gives each recorder its own processor name, "process i", and the low bits of
        // its start time.
        process->setArguments({path, QString::number(i)});
    }
    // Kills any recorder that is still running if the test ends early. Recorders that have
    // finished are not affected.
    const auto stop = qScopeGuard([&] {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(5'000);
        }
    });
    for (auto& process : processes)
        process->start();
    // One 60 s deadline covers all the waits. Each wait is at least 1 ms, so the timeout passed is
    // never zero or negative.
    QDeadlineTimer deadline(60'000);
    for (auto& process : processes) {
        const bool ended =
            process->waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)));
        QVERIFY2(ended, "a recording program was still running after a minute");
        QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
                 process->readAllStandardError().constData());
    }
    // Eight runs and eight different names: every process kept its run, and none replaced another.
    const auto count = HistoryStore(path.toStdString()).Count({});
    QVERIFY2(count.outcome.done, count.outcome.reason.c_str());
    QCOMPARE(count.value, qint64(8));
    QSet<QString> names;
    for (const Run& run : HistoryStore(path.toStdString()).Runs({}, 100).value)
        names.insert(QString::fromStdString(run.processorName));
    QCOMPARE(names.size(), 8);
}

// Builds main with a QCoreApplication and no GUI. RecorderProgram needs that application for
// applicationDirPath.
QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"
