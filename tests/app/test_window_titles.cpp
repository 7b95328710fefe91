// The titles the window system receives from each window, read back from a
// real X server as a window manager reads them, in English and in German.
#include "about/aboutbox.h"
#include "app/appform.h"
#include "app/application.h"
#include "assets/appfonts.h"
#include "i18n/catalogue.h"
#include "i18n/translation.h"
#include "online/feedback.h"
#include "support/appfixture.h"
#include "support/modaldriver.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace zentaro;
using namespace zentaro::testing;
using zentaro::app::TAppForm;

namespace {

// The window's _NET_WM_NAME as the X server holds it; a null string when it
// cannot be read.
QString WindowSystemTitle(QWidget* window) {
    // Runs the xprop tool on the window's native id, so the title checked is the one the X server
    // holds for that window and not Qt's own copy of it.
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8"); // the title as UTF-8, not escaped
    xprop.setProcessEnvironment(env);
    xprop.start("xprop", {"-id", QString::number(window->winId()), "-notype", "_NET_WM_NAME"});
    // A tool that cannot start, hangs past 10 s or exits non-zero gives a null string, so the
    // later QCOMPARE fails instead of the test hanging.
    if (!xprop.waitForFinished(10'000) || xprop.exitCode() != 0)
        return {};
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    // The value is taken between the first and the last double quote of the output; for an output
    // of N = "ab" the quotes sit at 4 and 7, and mid(5, 2) gives ab.
    const qsizetype first = out.indexOf(u'"');
    const qsizetype last = out.lastIndexOf(u'"');
    // No quote, or a single one, means the output carries no readable value.
    if (first < 0 || last <= first)
        return {};
    return out.mid(first + 1, last - first - 1);
}

// Each line is the English source text in braces followed by its translation, keyed by the exact
// text the program looks up, with %s kept in both halves of the About entry.
QByteArray GermanFile() {
    return "{Language}Sprache\n"
           "{About %s}\xC3\x9C"
           "ber %s\n"
           "{Confirmation}Best\xC3\xA4tigung\n"
           "{feedback}Feedback\n"
           "{Failure}Fehler\n";
}

} // namespace

// The data-driven titles slot checks one window in one language per row; theProgramsOwnTitle
// instead starts the built program and reads the title of its main window.
class TestWindowTitles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void titles_data();
    void titles();
    void theProgramsOwnTitle();
};

void TestWindowTitles::initTestCase() {
    QVERIFY(assets::RegisterTahoma());
    // Keeps the application alive when the test closes the windows it opened, so later rows and
    // slots still have a running application.
    QApplication::setQuitOnLastWindowClosed(false);
    // Both xprop and xwininfo read an X server, so the test stops at once on any other platform
    // plugin.
    QVERIFY2(QGuiApplication::platformName() == "xcb", "run through scripts/toolbox xvfb");
}

void TestWindowTitles::titles_data() {
    QTest::addColumn<QString>("language"); // empty: English
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");
    // Each entry gives one English and one German data row.
    const struct {
        const char* window;
        const char* english;
        const char* german;
    } rows[] = {
        {"main", "KESTRIX - Zentaro", "KESTRIX - Zentaro"},
        {"About", "About Zentaro",
         "\xC3\x9C"
         "ber Zentaro"},
        {"Language", "Language", "Sprache"},
        {"Confirmation", "Confirmation", "Best\xC3\xA4tigung"},
        {"feedback", "Zentaro feedback", "Zentaro Feedback"},
        {"Failure", "Failure", "Fehler"},
    };
    for (const auto& row : rows) {
        // English rows pass an empty language, which titles() takes as no translation set up.
        QTest::addRow("English %s", row.window) << "" << row.window << row.english;
        QTest::addRow("German %s", row.window)
            << "German" << row.window << QString::fromUtf8(row.german);
    }
}

void TestWindowTitles::titles() {
    QFETCH(QString, language);
    QFETCH(QString, window);
    QFETCH(QString, title);
    Fixture f;
    if (!language.isEmpty()) {
        // For German rows the fixture folder gets a Languages folder with the translation file and
        // a codes file that maps the number 1031 to that file. The fixture's user language is then
        // set to the same number, before the form is built.
        QVERIFY(QDir().mkpath(f.dir.filePath("Languages")));
        QFile file(f.dir.filePath("Languages/German.lang.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(GermanFile()) > 0);
        file.close();
        QFile codes(f.dir.filePath("Languages/LanguageCodes.csv"));
        QVERIFY(codes.open(QIODevice::WriteOnly) && codes.write("1031,German.lang.txt\r\n") > 0);
        codes.close();
        f.userLanguage = 1031;
    }
    // The form is built only after the language files exist, since the QCOMPARE after showing it
    // expects the language already chosen.
    TAppForm form(f.environment());
    form.show();
    // Waiting for exposure makes sure the native window exists and is mapped before xprop reads
    // its title.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(i18n::CurrentLanguageName(), language);

    QString seen;
    // Handed to each ModalDriver as what to do with the window it waits for: it records that
    // window's title from the X server and closes it, so the action that opened it can return.
    auto read = [&seen](QWidget* shown) {
        seen = WindowSystemTitle(shown);
        shown->close();
    };
    if (window == "main") {
        seen = WindowSystemTitle(&form);
    } else if (window == "About") {
        ModalDriver<about::TAboutBox> driver(read);
        form.findChild<QAction*>("About1")->trigger();
        QVERIFY2(driver.ok(), driver.failure());
    } else if (window == "Language") {
        ModalDriver<i18n::TTranslateForm> driver(read);
        form.findChild<QAction*>("Language1")->trigger();
        QVERIFY2(driver.ok(), driver.failure());
    } else if (window == "Confirmation") {
        ModalDriver<QMessageBox> driver(read);
        form.findChild<QAction*>("RunasAdministrator1")->trigger();
        QVERIFY2(driver.ok(), driver.failure());
    } else if (window == "feedback" || window == "Failure") {
        // The Failure row does not read the feedback form. It fills the form with an address that
        // is refused, presses the send button, and reads the failure message box through box
        // instead.
        const bool failure = window == "Failure";
        ModalDriver<QMessageBox> box(read);
        ModalDriver<online::TFeedbackForm> driver([&](online::TFeedbackForm* feedback) {
            if (!failure)
                return read(feedback);
            // An address the form refuses: its failure box, then the form closed.
            feedback->findChild<QPlainTextEdit*>("Memo1")->setPlainText("Fine");
            feedback->findChild<QLineEdit*>("Edit1")->setText("not an address");
            QTest::mouseClick(feedback->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
            feedback->close();
        });
        form.findChild<QAction*>("SendFeedback1")->trigger();
        QVERIFY2(driver.ok(), driver.failure());
        // Only the Failure row needs the message box to have appeared; in the plain feedback row
        // nothing is expected from box.
        if (failure)
            QVERIFY2(box.ok(), box.failure());
    }
    // A driver that never saw its window leaves seen null, so that case fails here as well.
    QCOMPARE(seen, title);
}

// The real program, started as a user starts it: what its own start-up sets
// up (the application's title among it) reaches the main window's title.
void TestWindowTitles::theProgramsOwnTitle() {
    // A private home folder keeps the configuration and data of the started program away from the
    // user's own.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZENTARO_SERVER_HOST", "127.0.0.1:9"); // nothing leaves the machine
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    // Forces the X platform, so the program's window shows up in the list that xwininfo reads from
    // the X server.
    env.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(env);
    program.start(ZENTARO_BIN_DIR "/zentaro", {});
    QVERIFY(program.waitForStarted(10'000));
    // The guard kills the program on every way out of the slot, including an early return from a
    // failed QVERIFY.
    const auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(10'000);
    });
    // Every top-level window's id and name, as a window manager lists them.
    QStringList names;
    // Polls the window list every 100 ms for up to 30 s, because the program maps its window some
    // time after it has started.
    QDeadlineTimer deadline(30'000);
    while (!deadline.hasExpired()) {
        QProcess tree;
        tree.start("xwininfo", {"-root", "-children"});
        QVERIFY(tree.waitForFinished(10'000));
        names.clear();
        // xwininfo prints each child of the root window with its name in double quotes. The text
        // between the first two quotes of a line is taken, and lines without a quoted name are
        // skipped.
        for (const QString& line : QString::fromUtf8(tree.readAllStandardOutput()).split('\n')) {
            const qsizetype first = line.indexOf(u'"');
            const qsizetype last = line.indexOf(u'"', first + 1);
            if (first >= 0 && last > first)
                names << line.mid(first + 1, last - first - 1);
        }
        if (names.contains("KESTRIX - Zentaro") || !names.filter("KESTRIX").isEmpty())
            break;
        QTest::qWait(100);
    }
    // On failure the message lists every name seen, showing what appeared instead.
    QVERIFY2(!names.filter("KESTRIX").isEmpty(), qPrintable(names.join(" | ")));
    // Exactly one window may carry the marker text, and its whole title must match, so a second
    // such window or extra text around the title fails.
    QCOMPARE(names.filter("KESTRIX"), QStringList{"KESTRIX - Zentaro"});
}

int main(int argc, char** argv) {
    // The application object is the program's own class, so whatever its constructor sets up, the
    // title among it, also applies to the forms the tests create.
    app::ZentaroApplication application(argc, argv); // the program's own, title included
    // Fixes the logical DPI at 96, so the layouts of the forms do not depend on the display the
    // tests run on.
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    TestWindowTitles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_titles.moc"
