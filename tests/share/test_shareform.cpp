// Export and share through the real main window, offscreen: what the report
// and the share addresses say after each kind of run, and how saving behaves,
// failures included.
#include "assets/appfonts.h"
#include "share/report.h"
#include "support/appfixture.h"
#include "support/modaldriver.h"
#include "support/oddfiles.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <optional>

using namespace zentaro;
using namespace zentaro::testing;
using zentaro::app::TAppForm;

namespace {

// Percent-encoded page address that both share addresses carry. It is filled in as %1 in the
// expected text, so each row compares the whole encoded address rather than a decoded form.
const char kPage[] = "https%3A%2F%2Fhelp.example%2Fsoftware%2Fzentaro%2F";

// A million operations per worker in a scripted 2,500 ms: 0.40 million ops/sec
// on one core, 3.20 on eight. Only the texts matter here, not the work.
struct ShareFixture : Fixture {
    ShareFixture() {
        operations = 1'000'000;
        // Every run reports this scripted span as its elapsed time. That is why each report row
        // after a run reads "Elapsed Time: 2.50 sec", whichever kind ran.
        stopwatch.spanMs->store(2500);
    }
};

// Runs the given kinds, in order, through the window.
void RunKinds(TAppForm& form, const QString& kinds) {
    // 's' clicks the single-core button and any other character clicks the multi-core one. Each
    // run must end before the next click, so a row such as "ms" leaves both results set, in that
    // order.
    for (const QChar kind : kinds) {
        if (kind == u's')
            form.Button1Click();
        else
            form.Button2Click();
        QVERIFY(WaitForRunEnd(form));
    }
}

// Reads the report exactly as the export window's memo holds it, including any edits the test made
// to it.
QString MemoText(QWidget* exportWindow) {
    return exportWindow->findChild<QPlainTextEdit*>("Memo1")->toPlainText();
}

// Returns "<unreadable>" when the file cannot be opened. A missing file therefore never compares
// equal to real report bytes, not even to an empty one.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Succeeds only if the file opens, every byte is written and the flush succeeds. A short write
// counts as failure.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// Answers a question with the button of that name. A box without one is not the
// question expected: it is closed, and what the test checks next fails.
void Answer(QMessageBox* box, const QString& button) {
    // Buttons are looked up by their object name, for example "Yes" or "No". Rejecting an
    // unexpected box stops it from blocking the test.
    if (auto* found = box->findChild<QPushButton*>(button))
        found->click();
    else
        box->reject();
}

// What a folder holds, one entry a line: name, kind and where a link leads.
QStringList Describe(const QString& folder) {
    QStringList entries;
    // Hidden and system entries are included so FIFOs and dangling links are listed too. Sorting
    // by name makes two snapshots of the same folder compare equal line by line.
    const QFileInfoList infos = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos) {
        // A link is checked before the folder and file tests because those follow the link. With
        // that order, a link to a folder shows as its target path, never as "folder".
        QString kind = info.isSymLink() ? "link to " + info.symLinkTarget()
                       : info.isDir()   ? QString("folder")
                       : info.isFile()  ? QString("file")
                                        : QString("special");
        entries << info.fileName() + ": " + kind;
    }
    return entries;
}

// A small tmpfs of its own, for a full or read-only file system. Needs root.
class SmallFileSystem {
public:
    // The mount point is created first, since mount fails on a missing directory. mounted_ records
    // whether the mount succeeded, so the destructor unmounts only what this object mounted.
    explicit SmallFileSystem(const QString& where, int kib) : path_(where) {
        QDir().mkpath(path_);
        // mode=0777 lets the test write into the new file system even though root mounted it.
        mounted_ =
            Run({"-t", "tmpfs", "-o", QString("size=%1k,mode=0777").arg(kib), "tmpfs", path_});
    }
    ~SmallFileSystem() {
        if (mounted_)
            QProcess::execute("umount", {path_});
    }
    bool mounted() const { return mounted_; }
    // Remounts in place without unmounting, so files written before the remount stay readable but
    // can no longer be changed.
    bool makeReadOnly() { return Run({"-o", "remount,ro", path_}); }
    const QString& path() const { return path_; }

private:
    // Counts as success only if mount exits normally with code 0 within ten seconds. A crash or a
    // timeout counts as failure.
    static bool Run(const QStringList& args) {
        QProcess p;
        p.start("mount", args);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }
    QString path_;
    bool mounted_ = false;
};

} // namespace

class TestShareForm : public QObject {
    Q_OBJECT

private slots:
    // The test fails at once if the font cannot be registered.
    void initTestCase() { QVERIFY(assets::RegisterTahoma()); }
    // Runs before every test function, so the German locale set in decimalCommaReachesTheAddress
    // does not leak into the tests that follow.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void shareAddresses_data();
    void shareAddresses();
    void decimalCommaReachesTheAddress();
    void report_data();
    void report();
    void newWindowEachTime();
    void saveWritesTheTextAsShown();
    void keyboardAndProposedFile();
    void replacingAsksFirst_data();
    void replacingAsksFirst();
    void refusedTargets_data();
    void refusedTargets();
    void saveFailureKeepsTheOldFile_data();
    void saveFailureKeepsTheOldFile();
};

void TestShareForm::shareAddresses_data() {
    QTest::addColumn<QString>("runs"); // s: single-core, m: multi-core
    QTest::addColumn<QString>("shared");
    // The shared text is the single-core result whenever one exists, whatever the run order. Only
    // a multi-core-only run shares 3.20.
    QTest::newRow("single-core only") << "s"
                                      << "0.40+million+ops%2Fsec";
    QTest::newRow("multi-core only") << "m"
                                     << "3.20+million+ops%2Fsec";
    QTest::newRow("single, then multi") << "sm"
                                        << "0.40+million+ops%2Fsec";
    QTest::newRow("multi, then single") << "ms"
                                        << "0.40+million+ops%2Fsec";
}

void TestShareForm::shareAddresses() {
    QFETCH(QString, runs);
    QFETCH(QString, shared);
    ShareFixture f;
    TAppForm form(f.environment());
    form.show();
    // The share buttons are clicked with the mouse, so the window must be on screen before the
    // clicks.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    RunKinds(form, runs);
    QTest::mouseClick(Find<QToolButton>(form, "ButtonTwitter"), Qt::LeftButton);
    QTest::mouseClick(Find<QToolButton>(form, "ButtonFacebook"), Qt::LeftButton);
    // The opener records addresses in click order: the X address first, then the Facebook one.
    QCOMPARE(f.opener->urls.size(), size_t(2));
    // The two-argument arg fills the lowest-numbered markers, %1 and %2, in one pass. So %3A stays
    // as written and the escapes inside kPage and shared are not read as markers.
    QCOMPARE(QString::fromStdString(f.opener->urls[0]),
             QString("https://x.example/share/?url=%1&text=I've+just+run+a+CPU+test+on+my+"
                     "computer%3A+%2&via=kestrix")
                 .arg(kPage, shared));
    // The Facebook address carries only the page, never a result.
    QCOMPARE(QString::fromStdString(f.opener->urls[1]),
             QString("https://fb.example/sharer.php?u=%1").arg(kPage));
}

void TestShareForm::decimalCommaReachesTheAddress() {
    // The locale is set before the fixture and the window are built, so both format numbers with
    // the German decimal comma. Here 0.40 becomes 0,40, which the address encodes as 0%2C40.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ShareFixture f;
    TAppForm form(f.environment());
    RunKinds(form, "s");
    form.ButtonTwitterClick();
    QCOMPARE(f.opener->urls.size(), size_t(1));
    // The failure message prints the whole address, so a mismatch shows what was actually shared.
    QVERIFY2(QString::fromStdString(f.opener->urls[0])
                 .contains("computer%3A+0%2C40+million+ops%2Fsec&via=kestrix"),
             f.opener->urls[0].c_str());
}

void TestShareForm::report_data() {
    QTest::addColumn<QString>("runs");
    QTest::addColumn<int>("sample");          // the clock speed; -1: never sampled
    QTest::addColumn<QStringList>("results"); // lines 8, 10, 11 and 12
    // With no run, RunKinds does nothing and the export still goes ahead. The clock speed comes
    // from the sample, while the three results read "Not tested".
    QTest::newRow("before any run")
        << "" << 4190
        << QStringList{"Current Speed: 4190 MHz", "Elapsed Time: Not tested",
                       "Single-Core: Not tested", "Multi-Core: Not tested"};
    QTest::newRow("single-core") << "s" << 4190
                                 << QStringList{"Current Speed: 4190 MHz", "Elapsed Time: 2.50 sec",
                                                "Single-Core: 0.40 million ops/sec",
                                                "Multi-Core: Not tested"};
    QTest::newRow("multi-core") << "m" << 4190
                                << QStringList{"Current Speed: 4190 MHz", "Elapsed Time: 2.50 sec",
                                               "Single-Core: Not tested",
                                               "Multi-Core: 3.20 million ops/sec"};
    QTest::newRow("both") << "sm" << 4190
                          << QStringList{"Current Speed: 4190 MHz", "Elapsed Time: 2.50 sec",
                                         "Single-Core: 0.40 million ops/sec",
                                         "Multi-Core: 3.20 million ops/sec"};
    // A sample of -1 makes the report say "Unknown" instead of a number.
    QTest::newRow("never sampled")
        << "s" << -1
        << QStringList{"Current Speed: Unknown", "Elapsed Time: 2.50 sec",
                       "Single-Core: 0.40 million ops/sec", "Multi-Core: Not tested"};
}

void TestShareForm::report() {
    QFETCH(QString, runs);
    QFETCH(int, sample);
    QFETCH(QStringList, results);
    ShareFixture f;
    // The scripted clock speed is set before the window is built from the fixture's environment.
    f.samples = {sample};
    TAppForm form(f.environment());
    RunKinds(form, runs);
    form.ButtonShareClick();
    // QPointer turns null if the window is freed, so a window already gone fails the check that
    // follows instead of being used.
    QPointer<QWidget> window = form.newestExport();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The export must not block the main window while it is open.
    QVERIFY(!window->isModal());
    const QStringList expected = {"KESTRIX - Zentaro 1.0",
                                  "12/10/26 2:05:09 PM",
                                  "",
                                  "CPU Name: Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz",
                                  "Architecture: x64",
                                  "Threads: 8",
                                  "Base Speed: 3600 MHz",
                                  results[0],
                                  "",
                                  results[1],
                                  results[2],
                                  results[3]};
    // Each line, the last one included, ends with a line break.
    QCOMPARE(MemoText(window), expected.join(u'\n') + u'\n');
    window->close();
}

// Every click makes a window of its own; closing one frees it.
void TestShareForm::newWindowEachTime() {
    ShareFixture f;
    TAppForm form(f.environment());
    form.ButtonShareClick();
    QPointer<QWidget> first = form.newestExport();
    form.ButtonShareClick();
    QPointer<QWidget> second = form.newestExport();
    // Two separate clicks must give two distinct live windows, not one window shown again.
    QVERIFY(first && second && first != second);
    QVERIFY(first->isVisible() && second->isVisible());
    // A fixed window size of 588 by 397.
    QCOMPARE(second->size(), QSize(588, 397));
    QVERIFY(second->windowTitle().isEmpty());
    QCOMPARE(second->findChild<QPushButton*>("Button1")->text(), QString("Save as File..."));
    QVERIFY(!second->findChild<QPushButton*>("Button1")->icon().isNull());
    first->close();
    // The guarded pointer goes null only once the widget is deleted, so this shows that closing
    // frees the window rather than just hiding it.
    QTRY_VERIFY_WITH_TIMEOUT(!first, 5000);
    QVERIFY(second);
    // Once the first window is freed, the newest export is still the second one.
    QCOMPARE(form.newestExport(), second.data());
    second->close();
    QTRY_VERIFY_WITH_TIMEOUT(!second, 5000);
}

void TestShareForm::saveWritesTheTextAsShown() {
    ShareFixture f;
    TAppForm form(f.environment());
    RunKinds(form, "s");
    form.ButtonShareClick();
    QWidget* window = form.newestExport();
    // The memo is editable, and saving writes what it holds now, not the report as it was first
    // generated.
    auto* memo = window->findChild<QPlainTextEdit*>("Memo1");
    memo->moveCursor(QTextCursor::End);
    memo->insertPlainText("Überall schnell\n");      // the user's own line
    const QString chosen = f.dir.filePath("report"); // the dialog adds ".txt"

    // The driver is built before the click so it is waiting when the modal file dialog opens. It
    // ends with the lambda, so each save arms its own driver.
    auto save = [&](const QString& name) {
        ModalDriver<QFileDialog> driver([&](QFileDialog* dialog) {
            QCOMPARE(dialog->nameFilters(), QStringList("Text File (*.txt)"));
            dialog->selectFile(name);
            static_cast<QDialog*>(dialog)->accept(); // as the Save button does
        });
        window->findChild<QPushButton*>("Button1")->click();
        QVERIFY2(driver.ok(), driver.failure());
    };
    save(chosen);
    const QByteArray first = ReadAll(chosen + ".txt");
    QVERIFY(first.startsWith("KESTRIX - Zentaro 1.0\r\n12/10/26")); // no byte-order mark
    // The escape is split from "berall" because \x reads every hex digit that follows, and 'b' and
    // 'e' are hex digits. The bytes C3 9C are the UTF-8 encoding of the Ü the test inserted.
    QVERIFY(first.endsWith("Multi-Core: Not tested\r\n\xC3\x9C"
                           "berall schnell\r\n"));
    // The twelve report lines plus the user's line give 13 CR LF pairs. An equal count of bare
    // '\n' proves no line ends with LF alone.
    QCOMPARE(first.count("\r\n"), 13);
    QCOMPARE(first.count('\n'), 13); // every line break is CR LF

    // Again under the same name: replaced once the user says yes.
    memo->setPlainText("short\n");
    // Armed before the save so it catches the replace question that follows the file dialog.
    // Answering Yes lets the shorter text replace the whole file, with nothing left of the longer
    // one.
    ModalDriver<QMessageBox> yes([](QMessageBox* box) { Answer(box, "Yes"); });
    save(chosen + ".txt");
    QVERIFY2(yes.ok(), yes.failure());
    QCOMPARE(ReadAll(chosen + ".txt"), QByteArray("short\r\n"));
    QVERIFY(window->isVisible());

    // Cancelled: nothing written.
    ModalDriver<QFileDialog> cancel([](QFileDialog* dialog) { dialog->reject(); });
    memo->setPlainText("never\n");
    window->findChild<QPushButton*>("Button1")->click();
    QVERIFY(cancel.ok());
    QCOMPARE(ReadAll(chosen + ".txt"), QByteArray("short\r\n"));
    window->close();
}

// Ctrl+S opens the save dialog, which proposes "Zentaro <date>.txt" in the
// user's documents; Esc closes the window.
void TestShareForm::keyboardAndProposedFile() {
    ShareFixture f;
    // The Documents folder is created before the window is built, so the save dialog has it to
    // propose.
    QVERIFY(QDir().mkpath(f.dir.filePath("Documents")));
    TAppForm form(f.environment());
    form.show();
    RunKinds(form, "s");
    form.ButtonShareClick();
    QPointer<QWidget> window = form.newestExport();
    QVERIFY(window);
    QCOMPARE(window->parentWidget(), &form); // no taskbar entry of its own
    window->activateWindow();
    // The test waits until the export window is active before sending keys to it.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), window.data(), 5000);
    QString folder, proposed;
    ModalDriver<QFileDialog> driver([&](QFileDialog* dialog) {
        folder = dialog->directory().absolutePath();
        // The proposed name is the dialog's preselected file. The date in it matches the fixture's
        // clock, the same moment the report prints as 12/10/26.
        proposed = dialog->selectedFiles().value(0);
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::keyClick(window->findChild<QPlainTextEdit*>("Memo1"), Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(driver.ok(), driver.failure());
    QCOMPARE(folder, QDir(f.dir.filePath("Documents")).absolutePath());
    const QString expected = f.dir.filePath("Documents/Zentaro 2026-12-10.txt");
    QCOMPARE(proposed, expected);
    // Accepting the proposal must write the report under that name.
    QVERIFY(ReadAll(expected).startsWith("KESTRIX - Zentaro 1.0\r\n"));

    window->activateWindow(); // back from the dialog
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), window.data(), 5000);
    QTest::keyClick(window->findChild<QPlainTextEdit*>("Memo1"), Qt::Key_Escape);
    // Esc must close and also free the window, while the main window stays visible.
    QTRY_VERIFY_WITH_TIMEOUT(!window, 5000); // closed, and freed
    QVERIFY(form.isVisible());
}

void TestShareForm::replacingAsksFirst_data() {
    QTest::addColumn<bool>("viaLink"); // the chosen name is a link to the old report
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("then"); // after No, back in the dialog: "cancel" or "other"
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QByteArray>("other");
    // In the rows, report is what the old file or the link's target holds at the end. other is
    // what other.txt holds, and an empty value means it must not exist.
    const QByteArray old = "old report\r\n", text = "new text\r\n";
    QTest::newRow("yes") << false << "Yes"
                         << "" << text << QByteArray();
    QTest::newRow("no, then cancel") << false << "No"
                                     << "cancel" << old << QByteArray();
    QTest::newRow("no, then another name") << false << "No"
                                           << "other" << old << text;
    QTest::newRow("yes, through a link") << true << "Yes"
                                         << "" << text << QByteArray();
    QTest::newRow("no, through a link") << true << "No"
                                        << "cancel" << old << QByteArray();
}

// The day's proposed name is taken by the day's first export: saving again under
// it asks first; No goes back to the dialog. A link is written through, and stays.
void TestShareForm::replacingAsksFirst() {
    QFETCH(bool, viaLink);
    QFETCH(QString, answer);
    QFETCH(QString, then);
    QFETCH(QByteArray, report);
    QFETCH(QByteArray, other);
    // SymbolicLinksMissing gives the reason links cannot be made here, used as the skip message.
    if (viaLink && SymbolicLinksMissing())
        QSKIP(SymbolicLinksMissing());
    ShareFixture f;
    const QString folder = f.dir.filePath("out");
    QVERIFY(QDir().mkpath(folder + "/kept"));
    const QString target = folder + "/report.txt", otherFile = folder + "/other.txt";
    // Through a link, the old report lives in kept/real.txt and report.txt points to it. Checking
    // old afterwards shows whether the write went through the link.
    const QString old = viaLink ? folder + "/kept/real.txt" : target;
    QVERIFY(WriteAll(old, "old report\r\n"));
    if (viaLink)
        QVERIFY(QFile::link(old, target));
    // Snapshot of the folder taken before any save, so the end state can be compared against it.
    const QStringList before = Describe(folder);

    TAppForm form(f.environment());
    form.ButtonShareClick();
    QWidget* window = form.newestExport();
    window->findChild<QPlainTextEdit*>("Memo1")->setPlainText("new text\n");

    QString question, title;
    QStringList captions;
    // Emplaced only when the answer is No, because only then does the file dialog open a second
    // time and need its own driver.
    std::optional<ModalDriver<QFileDialog>> again;
    ModalDriver<QFileDialog> dialog([&](QFileDialog* d) {
        d->selectFile(target);
        static_cast<QDialog*>(d)->accept();
    });
    ModalDriver<QMessageBox> ask([&](QMessageBox* box) {
        question = box->text();
        title = box->windowTitle();
        // Captions are collected in child order, so the comparison below also fixes Yes before No.
        for (QPushButton* button : box->findChildren<QPushButton*>())
            captions << button->text();
        if (answer == "No")
            again.emplace([&](QFileDialog* d) {
                if (then == "cancel") {
                    d->reject();
                    return;
                }
                d->selectFile(otherFile);
                static_cast<QDialog*>(d)->accept();
            });
        Answer(box, answer);
    });
    window->findChild<QPushButton*>("Button1")->click();
    QVERIFY2(dialog.ok(), dialog.failure());
    QVERIFY2(ask.ok(), ask.failure());
    // The question names the file with the platform's native separators.
    QCOMPARE(question, QString("The file \"%1\" already exists. Replace it?")
                           .arg(QDir::toNativeSeparators(target)));
    QCOMPARE(title, QString("Confirmation"));
    QCOMPARE(captions, QStringList({"Yes", "No"}));
    if (answer == "No") {
        QVERIFY(again);
        QVERIFY2(again->ok(), again->failure());
    }
    QCOMPARE(ReadAll(old), report);
    if (other.isEmpty())
        QVERIFY(!QFileInfo::exists(otherFile));
    else
        QCOMPARE(ReadAll(otherFile), other);
    // Nothing else changed: a link is still the same link.
    QStringList after = Describe(folder);
    // Only the "another name" row creates other.txt. Once that entry is removed, everything else
    // must match the snapshot, so a link is still a link and not a plain file.
    after.removeAll("other.txt: file");
    QCOMPARE(after, before);
    QVERIFY(window->isVisible());
    window->close();
}

void TestShareForm::refusedTargets_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo"
                          << "It is not a regular file.";
    QTest::newRow("link to a FIFO") << "fifo link"
                                    << "It is not a regular file.";
    QTest::newRow("link to a device") << "device link"
                                      << "It is not a regular file.";
    QTest::newRow("folder") << "folder"
                            << "It is a folder.";
    QTest::newRow("link that leads nowhere") << "dangling link"
                                             << "It is a link that leads nowhere.";
}

// A name that holds no regular file is never replaced, opened or written
// through: the window says why and writes nothing, without waiting on a FIFO.
void TestShareForm::refusedTargets() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // SpecialFilesMissing gives a reason when FIFOs or device nodes cannot be made, and the row is
    // skipped with it.
    if (kind.contains("fifo") || kind.contains("device"))
        if (const char* missing = SpecialFilesMissing())
            QSKIP(missing);
    if (kind.contains("link") && SymbolicLinksMissing())
        QSKIP(SymbolicLinksMissing());
    ShareFixture f;
    const QString folder = f.dir.filePath("out");
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/report.txt", pipe = folder + "/pipe";
    if (kind == "fifo")
        QVERIFY(MakeFifo(target));
    else if (kind == "fifo link")
        QVERIFY(MakeFifo(pipe) && QFile::link(pipe, target));
    else if (kind == "device link") {
        // The device link row needs a null device that may be replaced. Without one the row is
        // skipped.
        if (ExpendableNullDevice().isEmpty())
            QSKIP("no null device that a faulty writer may replace");
        QVERIFY(MakeDeviceLink(target, ExpendableNullDevice()));
    } else if (kind == "folder")
        QVERIFY(QDir().mkpath(target));
    else
        QVERIFY(QFile::link(folder + "/gone.txt", target));
    const QStringList before = Describe(folder);
    QStringList fifos;
    // The FIFO watched is the target itself, or the pipe the link leads to.
    if (kind.contains("fifo"))
        fifos << (kind == "fifo" ? target : pipe);
    FifoWatchdog watchdog(fifos);

    TAppForm form(f.environment());
    form.ButtonShareClick();
    QWidget* window = form.newestExport();
    const QString text = MemoText(window);
    QString message;
    ModalDriver<QFileDialog> dialog([&](QFileDialog* d) {
        d->selectFile(target);
        // Handed over as the system's dialog may do it: Qt's own opens a folder
        // rather than return it and hides devices, and a folder or FIFO can
        // take the name meanwhile.
        static_cast<QDialog*>(d)->done(QDialog::Accepted);
    });
    ModalDriver<QMessageBox> box([&](QMessageBox* b) {
        message = b->text();
        b->accept();
    });
    window->findChild<QPushButton*>("Button1")->click();
    QVERIFY2(dialog.ok(), dialog.failure());
    QVERIFY2(box.ok(), box.failure());
    // The watchdog must not have fired, which shows the save was refused without blocking on a
    // FIFO.
    QVERIFY(!watchdog.fired());
    // Here the message carries the target as it was given to the dialog, followed by the row's
    // reason.
    QCOMPARE(message, QString("Cannot create file \"%1\". %2").arg(target, reason));
    // Nothing in the folder changed, so no replacement file was created beside the refused one.
    QCOMPARE(Describe(folder), before);
    QVERIFY(window->isVisible());
    // The window keeps its text after the refusal, so the user can still save it elsewhere.
    QCOMPARE(MemoText(window), text);
    window->close();
}

void TestShareForm::saveFailureKeepsTheOldFile_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("read-only file system") << "read-only";
    QTest::newRow("full file system") << "full";
    QTest::newRow("no such folder") << "missing";
}

// A failed save shows why, leaves the window open with its text, and never
// destroys or truncates the file it was to replace.
void TestShareForm::saveFailureKeepsTheOldFile() {
    QFETCH(QString, how);
    ShareFixture f;
    std::optional<SmallFileSystem> fs;
    // For "missing", the gone folder is never created, so the save cannot open the file at all.
    QString target = f.dir.filePath("gone/report.txt");
    const QByteArray old = "old report\r\n";
    if (how != "missing") {
        // A 64 KiB tmpfs. Failing to mount it means the process is not root, and the row is
        // skipped.
        fs.emplace(f.dir.filePath("small"), 64);
        if (!fs->mounted())
            QSKIP("mounting a small tmpfs needs root");
        target = fs->path() + "/report.txt";
        QVERIFY(WriteAll(target, old));
        if (how == "read-only") {
            // The old file is written first, then the file system is remounted read-only, so the
            // old file exists but cannot be replaced.
            QVERIFY(fs->makeReadOnly());
        } else {
            // Fill every block that is left.
            QFile filler(fs->path() + "/filler");
            // Unbuffered so each write reaches the file system at once and a full disk shows as a
            // short write. The 64-block cap of 256 KiB is far above the 64 KiB the file system
            // holds.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            for (int i = 0; i < 64 && filler.write(block) == block.size(); ++i) {
            }
        }
    }
    TAppForm form(f.environment());
    form.ButtonShareClick();
    QWidget* window = form.newestExport();
    const QString text = MemoText(window);

    QString message;
    ModalDriver<QFileDialog> dialog([&](QFileDialog* d) {
        d->selectFile(target);
        static_cast<QDialog*>(d)->accept();
    });
    // The old file is there: the question comes first, then the failure.
    std::optional<ModalDriver<QMessageBox>> box;
    // Arms the failure box only when called. With an old file present, the question handler calls
    // it, so the failure driver exists only after the question is answered and never takes the
    // question itself.
    auto expectFailure = [&] {
        box.emplace([&](QMessageBox* b) {
            message = b->text();
            b->accept();
        });
    };
    std::optional<ModalDriver<QMessageBox>> question;
    if (how != "missing")
        question.emplace([&](QMessageBox* b) {
            expectFailure();
            Answer(b, "Yes");
        });
    else
        expectFailure();
    window->findChild<QPushButton*>("Button1")->click();
    QVERIFY2(dialog.ok(), dialog.failure());
    if (question)
        QVERIFY2(question->ok(), question->failure());
    QVERIFY(box);
    QVERIFY2(box->ok(), box->failure());
    // The file's name and the system's reason.
    static const QRegularExpression shape("^Cannot create file \"[^\"]*/report\\.txt\"\\. .+$");
    QVERIFY2(shape.match(message).hasMatch(), qPrintable(message));
    QVERIFY(window->isVisible());
    QCOMPARE(MemoText(window), text);
    // The old file must be byte for byte what it was, neither truncated nor removed.
    if (how != "missing")
        QCOMPARE(ReadAll(target), old);
    else
        QVERIFY(!QFileInfo::exists(target));
    window->close();
}

QTEST_MAIN(TestShareForm)
#include "test_shareform.moc"
