// The language window, offscreen, over real language folders: the list with its
// flags, the credits, the link, and OK with its confirmation and restart.
#include "assets/appfonts.h"
#include "assets/pictures.h"
#include "i18n/catalogue.h"
#include "i18n/languagechoice.h"
#include "i18n/translation.h"
#include "support/modaldriver.h"
#include "support/oddfiles.h"
#include "support/recordingopener.h"
#include "support/recordingrestarter.h"
#include "support/userlanguage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace i18n = zentaro::i18n;
using i18n::TTranslateForm;
using zentaro::testing::FixedUserLanguage;
using zentaro::testing::ModalDriver;

namespace {

using zentaro::testing::RecordingOpener;

using zentaro::testing::RecordingRestarter;

// Opens with truncation so any earlier content is dropped, and returns true only if the open
// succeeded and every byte was written; a short write counts as a failure.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A minimal language file: a comment line, the "Language" key translated to "Sprache" (which the
// window-title check relies on), then the given credit line. An empty credit leaves a blank line,
// so the file then has no Translated By entry.
QByteArray LanguageFile(const QByteArray& credit) {
    return "; test file\n{Language}Sprache\n" + credit + "\n";
}

// A languages folder, the language loaded from it, and the window's surroundings.
struct Fixture {
    // Members are initialised in declaration order, so dir must stay first: languages and
    // dataFolder are built from its path.
    QTemporaryDir dir;
    QString languages = dir.filePath("Languages");
    QString dataFolder = dir.filePath("data");
    // The window's environment gets shared pointers to these two, so the tests can read what the
    // window asked to open or run after it has acted.
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<RecordingRestarter> restarter = std::make_shared<RecordingRestarter>();
    // chosen collects each file passed to SetLanguageFile and ended counts calls to
    // endApplication; both stay empty or zero unless a restart is confirmed and its script is
    // written.
    QStringList chosen;
    int ended = 0;

    // Both folders exist from the start; tests that need them missing or replaced remove or change
    // them afterwards.
    Fixture() {
        QDir().mkpath(languages);
        QDir().mkpath(dataFolder);
    }
    // On a failed write QVERIFY returns from this helper only, but the failure is still recorded
    // for the running test.
    void add(const QString& name, const QByteArray& content) {
        QVERIFY(WriteFile(languages + '/' + name, content));
    }
    // The user language is fixed, so the result does not depend on the machine's setting; an empty
    // file name leaves English, as the rows with nothing loaded expect.
    void load(const QString& fileName) {
        i18n::LoadLanguage(fileName, languages, FixedUserLanguage(1033));
    }
    // SetLanguageFile only records the file and reports success, and endApplication only counts,
    // so a confirmed restart leaves the test process running.
    std::unique_ptr<TTranslateForm> open() {
        i18n::TranslateFormEnvironment env;
        env.serverHost = "lang.example";
        // confirmedRestart expects the window itself to add the trailing separator when it passes
        // this folder to the restarter.
        env.DataFolder = dataFolder.toStdString(); // without a separator at the end
        env.executablePath = "/opt/zentaro/zentaro";
        env.opener = opener;
        env.restarter = restarter;
        env.SetLanguageFile = [this](const QString& file, QString&) {
            chosen << file;
            return true;
        };
        env.endApplication = [this] { ++ended; };
        auto form = std::make_unique<TTranslateForm>(std::move(env));
        // Waiting for exposure lets later grabs and clicks act on a laid-out, drawn window; a
        // failure only warns, so the checks that follow report what went wrong.
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("the language window was not shown");
        return form;
    }
};

// These helpers find the form's widgets by object name, so they depend on the names the form gives
// them.
QComboBox* List(TTranslateForm& form) {
    return form.findChild<QComboBox*>("ComboBox1");
}

// Item texts are read in list order, so comparing the result checks both the entries and their
// sorting.
QStringList Entries(TTranslateForm& form) {
    QStringList entries;
    for (int i = 0; i < List(form)->count(); ++i)
        entries << List(form)->itemText(i);
    return entries;
}

QString Credit(TTranslateForm& form) {
    return form.findChild<QPlainTextEdit*>("RichEdit1")->toPlainText();
}

// Without Qt::MatchCaseSensitive the match ignores case, and with two equal entries the first is
// taken; text not in the list gives -1, which clears the selection.
void Select(TTranslateForm& form, const QString& entry) {
    List(form)->setCurrentIndex(List(form)->findText(entry, Qt::MatchExactly));
}

// Answers the message boxes that come one after the other, each with the next
// handler. Past the deadline every modal window is closed, so that nothing waits
// for an answer that does not come.
class MessageBoxes {
public:
    // The 5 ms timer fires inside the message box's own modal event loop, which is how a box shown
    // by a blocking call still gets answered.
    explicit MessageBoxes(std::vector<std::function<void(QMessageBox*)>> handlers)
        : handlers_(std::move(handlers)), deadline_(10000) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    // Counts boxes handed to a handler, not boxes that were closed.
    int answered() const { return int(seen_.size()); }

private:
    // Boxes beyond the number of handlers are left open until the deadline closes them.
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (deadline_.hasExpired()) {
            // The bound of eight keeps the loop finite when rejecting does not remove the modal
            // widget, for example when it is not a QDialog.
            for (int i = 0; i < 8 && QApplication::activeModalWidget(); ++i)
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    dialog->reject();
            timer_.stop();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A box that is not yet visible is left for a later poll.
        if (!box || !box->isVisible() || seen_.size() >= handlers_.size())
            return;
        // A box at the address of one already answered is a new one: those are gone.
        for (const QPointer<QMessageBox>& seen : seen_)
            if (seen == box)
                return;
        // Recording the box before its handler runs means that, if the handler spins the event
        // loop, the same box is not passed on again.
        seen_.push_back(box);
        // The handler index follows the count of boxes seen: the first box goes to handlers_[0],
        // the second to handlers_[1].
        handlers_[seen_.size() - 1](box);
    }

    std::vector<std::function<void(QMessageBox*)>> handlers_;
    std::vector<QPointer<QMessageBox>> seen_;
    // Set in the constructor's initialiser, so the 10-second limit counts from construction, not
    // from the first box.
    QDeadlineTimer deadline_;
    // Declared last, so it is destroyed first: the timer stops before the handlers and pointers
    // its callback uses are gone.
    QTimer timer_;
};

} // namespace

// Each _data slot supplies rows that the slot of the same name reads with QFETCH.
class TestTranslateForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listAndSelection_data();
    void listAndSelection();
    void credits_data();
    void credits();
    void flagTable_data();
    void flagTable();
    void everyFlagDraws_data();
    void everyFlagDraws();
    void copyAndSelectAll();
    void contributeLink();
    void contributeLinkShowsItsWholeText_data();
    void contributeLinkShowsItsWholeText();
    void okWithoutAChangeOnlyCloses();
    void refusedRestartKeepsTheWindow_data();
    void refusedRestartKeepsTheWindow();
    void confirmedRestart_data();
    void confirmedRestart();
    void restartScriptCannotBeWritten_data();
    void restartScriptCannotBeWritten();
};

// A failure to register the font fails the whole run. Without quitting on the last window closed,
// OK hiding a test's window does not make the application quit between tests.
void TestTranslateForm::initTestCase() {
    QVERIFY(zentaro::assets::RegisterTahoma());
    QApplication::setQuitOnLastWindowClosed(false);
}

// A files entry of "-" stands for removing the languages folder entirely; "English" is listed even
// then. The credit "Anna, Bernd" is expected split at the comma into one name per line.
void TestTranslateForm::listAndSelection_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("credit");
    QTest::newRow("no languages folder")
        << QStringList{"-"} << "" << QStringList{"English"} << "English"
        << "Kestrix";
    QTest::newRow("German loaded")
        << QStringList{"German.lang.txt", "French.lang.txt"} << "German.lang.txt"
        << QStringList{"English", "French", "German"} << "German"
        << "Anna\nBernd";
    QTest::newRow("nothing loaded: English")
        << QStringList{"German.lang.txt", "French.lang.txt"} << ""
        << QStringList{"English", "French", "German"} << "English"
        << "Kestrix";
    // Sorted without regard to case; a second "English"; a name without the suffix.
    QTest::newRow("duplicates, unknown and odd names")
        << QStringList{"klingon.lang.txt", "English.lang.txt", "Xlang.txt", "Dutch.lang.txt"} << ""
        << QStringList{"", "Dutch", "English", "English", "klingon"} << "English"
        << "Kestrix";
}

// Every file gets the same credit, so the expected credit is the files' one when German is
// selected and the built-in English one otherwise.
void TestTranslateForm::listAndSelection() {
    QFETCH(QStringList, files);
    QFETCH(QString, loaded);
    QFETCH(QStringList, entries);
    QFETCH(QString, selected);
    QFETCH(QString, credit);
    Fixture f;
    if (files == QStringList{"-"})
        QVERIFY(QDir(f.languages).removeRecursively());
    for (const QString& file : files)
        if (file != "-")
            f.add(file, LanguageFile("{INFO:Translated By}Anna, Bernd"));
    f.load(loaded);
    auto form = f.open();
    QCOMPARE(Entries(*form), entries);
    QCOMPARE(List(*form)->currentText(), selected);
    // OK compares the current entry with InitialLanguage, so it must equal the selection at
    // opening.
    QCOMPARE(form->InitialLanguage(), selected);
    QCOMPARE(Credit(*form), credit);
    // Every entry, including unknown and empty names, must carry an icon; flagTable shows that
    // unknown names fall back to "xx".
    for (int i = 0; i < List(*form)->count(); ++i)
        QVERIFY(!List(*form)->itemIcon(i).isNull());
    // Translated from the loaded file.
    QCOMPARE(form->windowTitle(), QString(loaded.isEmpty() ? "Language" : "Sprache"));
}

// The rows cover names trimmed of surrounding spaces, an empty value, a missing key shown as the
// key itself, a byte-order mark before the first key, the first of two entries winning, and an
// unreadable file giving no credit.
void TestTranslateForm::credits_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("credit");
    QTest::newRow("three names with spaces")
        << LanguageFile(
               "{INFO:Translated By}Anna Schmidt, J\xC3\xBCrgen Wei\xC3\x9F ,  Lee Min-jun ")
        << QString::fromUtf8("Anna Schmidt\nJürgen Weiß\nLee Min-jun");
    QTest::newRow("empty entry") << LanguageFile("{INFO:Translated By}") << "";
    QTest::newRow("missing entry") << LanguageFile("") << "INFO:Translated By";
    QTest::newRow("after a byte-order mark")
        << QByteArray("\xEF\xBB\xBF{INFO:Translated By}Ola\n") << "Ola";
    QTest::newRow("first of two entries")
        << LanguageFile("{INFO:Translated By}First\n{INFO:Translated By}Second") << "First";
    QTest::newRow("unreadable: a FIFO") << QByteArray("fifo") << "";
}

// Going German, Test, English checks that the credit is read again for each selection and never
// carried over from the previous one.
void TestTranslateForm::credits() {
    QFETCH(QByteArray, content);
    QFETCH(QString, credit);
    Fixture f;
    f.add("German.lang.txt", LanguageFile("{INFO:Translated By}Anna"));
    // A FIFO that nobody writes would block a plain read; the row expects an empty credit and no
    // hang, and is skipped where special files cannot be made.
    if (content == "fifo") {
        if (const char* why = zentaro::testing::SpecialFilesMissing())
            QSKIP(why);
        QVERIFY(zentaro::testing::MakeFifo(f.languages + "/Test.lang.txt"));
    } else
        f.add("Test.lang.txt", content);
    f.load("");
    auto form = f.open();
    Select(*form, "German");
    QCOMPARE(Credit(*form), QString("Anna"));
    Select(*form, "Test");
    QCOMPARE(Credit(*form), credit);
    Select(*form, "English");
    QCOMPARE(Credit(*form), QString("Kestrix"));
}

// Matching is exact: "german" in lower case and the empty name get the "xx" picture, the same as
// an unknown language.
void TestTranslateForm::flagTable_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("picture");
    QTest::newRow("English") << "English"
                             << "english";
    QTest::newRow("German") << "German"
                            << "de";
    QTest::newRow("Vietnamese") << "Vietnamese"
                                << "vi";
    QTest::newRow("ChineseTraditional") << "ChineseTraditional"
                                        << "tw";
    QTest::newRow("Catalan") << "Catalan"
                             << "ca";
    QTest::newRow("Abkhazian") << "Abkhazian"
                               << "ab";
    QTest::newRow("unknown") << "Klingon"
                             << "xx";
    QTest::newRow("other letter case") << "german"
                                       << "xx";
    QTest::newRow("empty") << ""
                           << "xx";
}

void TestTranslateForm::flagTable() {
    QFETCH(QString, entry);
    QFETCH(QString, picture);
    QCOMPARE(i18n::FlagPictureFor(entry), picture);
}

// The count is pinned, so adding or removing a flag picture must also change this test.
void TestTranslateForm::everyFlagDraws_data() {
    QTest::addColumn<QString>("picture");
    const QStringList names = i18n::FlagPictureNames();
    QCOMPARE(names.size(), 34);
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << name;
}

// Every flag is compiled in and draws: at 16 x 12 it covers nearly the whole
// rectangle (a missing or unreadable picture draws nothing).
void TestTranslateForm::everyFlagDraws() {
    QFETCH(QString, picture);
    // A device pixel ratio of 1.0 makes the image exactly 16 by 12 pixels, as the next check
    // requires.
    const QImage image =
        zentaro::assets::PicturePixmap(QStringLiteral(":/flags/%1.svg").arg(picture), QSize(16, 12),
                                       1.0, false)
            .toImage();
    QCOMPARE(image.size(), QSize(16, 12));
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) > 128;
    // 16 * 12 * 9 / 10 is 1728 / 10 in integers, 172: at least 172 of the 192 pixels must be more
    // than half opaque.
    QVERIFY2(covered >= 16 * 12 * 9 / 10, qPrintable(QString::number(covered)));
}

// The German file translates only "Language" and the credit, so the Copy action keeps its English
// text while the credit is German.
void TestTranslateForm::copyAndSelectAll() {
    Fixture f;
    f.add("German.lang.txt", LanguageFile("{INFO:Translated By}Anna, Bernd"));
    f.load("German.lang.txt");
    auto form = f.open();
    // Clearing first means the clipboard text can only come from this Copy; Select All then Copy
    // yields the credit with one name per line.
    QApplication::clipboard()->clear();
    QCOMPARE(form->findChild<QAction*>("Copy1")->text(), QString("Copy"));
    form->findChild<QAction*>("SelectAll1")->trigger();
    form->findChild<QAction*>("Copy1")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString("Anna\nBernd"));
}

// The tooltip shows the full translation address built from serverHost; the click goes through the
// recording opener, so exactly one URL is recorded and nothing is really opened.
void TestTranslateForm::contributeLink() {
    Fixture f;
    f.load("");
    auto form = f.open();
    auto* link = form->findChild<QLabel*>("Label3");
    QCOMPARE(link->text(), QString("Contribute to Translation"));
    QCOMPARE(link->toolTip(), QString("https://lang.example/translation/"));
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(f.opener->urls, std::vector<std::string>{"https://lang.example/translation/"});
}

void TestTranslateForm::contributeLinkShowsItsWholeText_data() {
    QTest::addColumn<QString>("text"); // empty: English, no language file
    QTest::newRow("English") << QString();
    QTest::newRow("German") << QString::fromUtf8("Bei der Übersetzung mithelfen");
    QTest::newRow("French") << QString::fromUtf8("Contribuer à la traduction");
    QTest::newRow("Polish") << QString::fromUtf8("Pomóż w tłumaczeniu");
    QTest::newRow("Turkish") << QString::fromUtf8("Çeviriye Katkıda Bulunun");
    QTest::newRow("capitals with marks above and below")
        << QString::fromUtf8("ÅÉÎÕÜ ŚŻ Ǫ Ç Ģ gjpqy");
}

// The link's accented capitals keep their marks and its descenders their tails,
// whatever the font says its height is: every row of ink the text has shows.
void TestTranslateForm::contributeLinkShowsItsWholeText() {
    QFETCH(QString, text);
    Fixture f;
    // The test file holds only the link's translation, so the label shows exactly the row's text.
    if (!text.isEmpty())
        f.add("Test.lang.txt", "{Contribute to Translation}" + text.toUtf8() + "\n");
    f.load(text.isEmpty() ? QString() : QStringLiteral("Test.lang.txt"));
    auto form = f.open();
    auto* link = form->findChild<QLabel*>("Label3");
    QCOMPARE(link->text(), text.isEmpty() ? QString("Contribute to Translation") : text);

    // The text's rows of ink, drawn with the link's font where nothing clips.
    const QFontMetrics metrics(link->font());
    // The canvas has 10 pixels of margin on each side and three line heights, with the baseline
    // one line height plus the ascent down, so marks above the ascent and tails below the descent
    // still land inside.
    QImage free(metrics.horizontalAdvance(link->text()) + 20, metrics.height() * 3,
                QImage::Format_ARGB32_Premultiplied);
    free.fill(Qt::transparent);
    {
        QPainter painter(&free);
        painter.setFont(link->font());
        painter.setPen(Qt::black);
        painter.drawText(10, metrics.height() + metrics.ascent(), link->text());
    }
    // A row counts once, at its first inked pixel, and only the number of rows matters, so the two
    // drawings may sit at different offsets.
    const auto inkRows = [](const QImage& image, const std::function<bool(QRgb)>& inked) {
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (inked(image.pixel(x, y))) {
                    ++rows;
                    break;
                }
        return rows;
    };
    // On the transparent canvas a pixel counts as ink when it is at least half opaque.
    const int expected = inkRows(free, [](QRgb p) { return qAlpha(p) >= 128; });

    // The same rows in the window, as drawn: pixels nearer the link's colour
    // than the window's.
    const QImage shown = link->grab().toImage();
    const QColor ink = link->palette().color(QPalette::WindowText);
    const QColor paper = link->palette().color(QPalette::Window);
    const auto distance = [](QRgb p, const QColor& c) {
        return std::abs(qRed(p) - c.red()) + std::abs(qGreen(p) - c.green()) +
               std::abs(qBlue(p) - c.blue());
    };
    // Choosing the nearer of the two palette colours works with a light or a dark palette and also
    // counts anti-aliased edges that lean toward the text colour.
    const int drawn = inkRows(shown, [&](QRgb p) { return distance(p, ink) < distance(p, paper); });
    // Fewer shown rows than drawn on the free canvas means rows of ink were cut off by the label's
    // height.
    QVERIFY2(drawn >= expected, qPrintable(QString("%1 rows of ink shown of %2; the label is %3 "
                                                   "pixels high")
                                               .arg(drawn)
                                               .arg(expected)
                                               .arg(link->height())));
    // The label must be at least as tall as its size hint, so the layout has not squeezed it.
    QVERIFY(link->height() >= link->sizeHint().height());
}

// OK on the entry that was selected at opening closes the window and asks nothing,
// also after a detour through another entry.
void TestTranslateForm::okWithoutAChangeOnlyCloses() {
    // With German loaded it is the selection at opening, so choosing German again is no change.
    Fixture f;
    f.add("German.lang.txt", LanguageFile("{INFO:Translated By}Anna"));
    f.load("German.lang.txt");
    // Both passes open a fresh window from the same fixture, so chosen and ended accumulate and
    // the final checks cover both passes.
    for (const bool detour : {false, true}) {
        auto form = f.open();
        if (detour) {
            Select(*form, "English");
            Select(*form, "German");
        }
        // The driver would reject any message box appearing within 300 ms; driven() staying false
        // shows none appeared.
        ModalDriver<QMessageBox> driver([](QMessageBox* box) { box->reject(); },
                                        std::chrono::milliseconds(300));
        QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QVERIFY(!driver.driven());
        QVERIFY(!form->isVisible());
    }
    QVERIFY(f.chosen.isEmpty());
    QCOMPARE(f.ended, 0);
}

// Three ways of refusing: clicking the button whose object name is "No", pressing Escape, and
// closing the box.
void TestTranslateForm::refusedRestartKeepsTheWindow_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("No") << "No";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("close box") << "close";
}

// Nothing is loaded, so the window opens on English and choosing German is a change that asks for
// a restart.
void TestTranslateForm::refusedRestartKeepsTheWindow() {
    QFETCH(QString, answer);
    Fixture f;
    f.add("German.lang.txt", LanguageFile("{INFO:Translated By}Anna"));
    f.load("");
    auto form = f.open();
    Select(*form, "German");
    ModalDriver<QMessageBox> driver([&](QMessageBox* box) {
        if (answer == "Esc")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (answer == "close")
            box->close();
        else
            box->findChild<QPushButton*>(answer)->click();
    });
    // Button1Click is called directly and returns only after the confirmation box is closed, so
    // the checks below see the outcome.
    form->Button1Click();
    QVERIFY2(driver.ok(), driver.failure());
    QVERIFY(form->isVisible());
    QCOMPARE(List(*form)->currentText(), QString("German"));
    QVERIFY(f.chosen.isEmpty());
    QVERIFY(f.restarter->runs.empty());
    // A refused restart writes no script at all.
    QVERIFY(!QFile::exists(f.dataFolder + "/start.sh"));
    QCOMPARE(f.ended, 0);
}

// Whatever has the script's name is replaced by a new file: a longer file, a FIFO
// that nobody writes (no waiting), a link (what it leads to stays as it was).
void TestTranslateForm::confirmedRestart_data() {
    QTest::addColumn<QString>("before");
    QTest::newRow("older script") << "file";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to another file") << "link";
}

// Yes: the choice goes to the main window, the restart script is written into the
// data folder and started there, and the application ends.
void TestTranslateForm::confirmedRestart() {
    // The German file translates the confirmation's texts, and the checks expect them in German
    // while French is chosen: the question uses the loaded language, not the one selected.
    QFETCH(QString, before);
    Fixture f;
    f.add("German.lang.txt", "{Restart Application?}Anwendung neu starten?\n{Yes}Ja\n{No}Nein\n"
                             "{Confirmation}Best\xC3\xA4tigung\n");
    f.add("French.lang.txt", LanguageFile(""));
    f.load("German.lang.txt");
    const QString script = f.dataFolder + "/start.sh";
    const QString other = f.dir.filePath("other.txt");
    // Longer than the new script, so any bytes of it left behind in the replaced file would make
    // the content comparison fail.
    const QByteArray older = "an older script, longer than the new one ............."
                             "...........................................................";
    QVERIFY(WriteFile(other, older));
    if (before == "file")
        QVERIFY(WriteFile(script, older));
    else if (before == "fifo") {
        if (const char* why = zentaro::testing::SpecialFilesMissing())
            QSKIP(why);
        QVERIFY(zentaro::testing::MakeFifo(script));
    } else {
        if (const char* why = zentaro::testing::SymbolicLinksMissing())
            QSKIP(why);
        // With a link, the checks below require that the script is a plain file afterwards and
        // that other.txt still holds its old content.
        QVERIFY(QFile::link(other, script));
    }
    auto form = f.open();
    Select(*form, "French");
    QString question, title, yes;
    ModalDriver<QMessageBox> driver([&](QMessageBox* box) {
        question = box->text();
        title = box->windowTitle();
        yes = box->findChild<QPushButton*>("Yes")->text();
        box->findChild<QPushButton*>("Yes")->click();
    });
    {
        // The watchdog covers only the click, with the script's path given to it; if it fired, the
        // restart waited on the FIFO.
        const zentaro::testing::FifoWatchdog watchdog({script});
        form->Button1Click();
        QVERIFY2(!watchdog.fired(), "the restart waited on the FIFO");
    }
    QVERIFY2(driver.ok(), driver.failure());
    QCOMPARE(question, QString("Anwendung neu starten?"));
    QCOMPARE(title, QString::fromUtf8("Bestätigung"));
    QCOMPARE(yes, QString("Ja"));

    // The file passed on is the selected French one, passed once.
    QCOMPARE(f.chosen, QStringList{"French.lang.txt"});
    QVERIFY(!QFileInfo(script).isSymLink());
    QFile untouched(other);
    QVERIFY(untouched.open(QIODevice::ReadOnly));
    QCOMPARE(untouched.readAll(), older);
    QFile written(script);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The content must be exactly the script built for the environment's executable path.
    QCOMPARE(written.readAll(), QByteArray::fromStdString(
                                    zentaro::platform::PosixRestartScript("/opt/zentaro/zentaro")));
    using Run = std::pair<std::string, std::string>;
    // The paths as the system writes them (backslashes on Windows).
    QCOMPARE(f.restarter->runs,
             std::vector<Run>{Run(QDir::toNativeSeparators(script).toStdString(),
                                  QDir::toNativeSeparators(f.dataFolder + "/").toStdString())});
    // The application ends exactly once and the window is hidden.
    QCOMPARE(f.ended, 1);
    QVERIFY(!form->isVisible());
}

// Two ways the script cannot be written: the data folder is gone, or a folder holds the script's
// name.
void TestTranslateForm::restartScriptCannotBeWritten_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("no data folder") << "missing";
    QTest::newRow("a folder of the script's name") << "folder";
}

// The script cannot be written: the error is shown, the language stays as it was,
// nothing is started and the program goes on.
void TestTranslateForm::restartScriptCannotBeWritten() {
    QFETCH(QString, why);
    Fixture f;
    f.add("German.lang.txt", LanguageFile(""));
    f.load("");
    if (why == "missing")
        QVERIFY(QDir(f.dataFolder).removeRecursively());
    else
        QVERIFY(QDir(f.dataFolder).mkpath("start.sh"));
    auto form = f.open();
    Select(*form, "German");
    // Yes to the confirmation; then the error report, noted and closed.
    QString error;
    // The handlers answer the boxes in order: Yes to the confirmation, then note the error
    // report's text and close it.
    MessageBoxes boxes({[](QMessageBox* box) { box->findChild<QPushButton*>("Yes")->click(); },
                        [&](QMessageBox* box) {
                            error = box->text();
                            box->accept();
                        }});
    // The count of two proves both the confirmation and the error report appeared before the call
    // returned.
    form->Button1Click();
    QCOMPARE(boxes.answered(), 2);
    // The report must name the script's full path in the system's own separators.
    QVERIFY2(error.contains(QDir::toNativeSeparators(f.dataFolder + "/start.sh")),
             qPrintable(error));
    QVERIFY(f.chosen.isEmpty());
    QVERIFY(f.restarter->runs.empty());
    QCOMPARE(f.ended, 0);
}

// QTEST_MAIN creates a full QApplication, which the windows, the clipboard and the message boxes
// need.
QTEST_MAIN(TestTranslateForm)
#include "test_translateform.moc"
