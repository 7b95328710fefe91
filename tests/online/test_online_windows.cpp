// The new-version notice and the feedback window, offscreen at 96 DPI, the
// feedback sent to a real local server.
#include "assets/appfonts.h"
#include "i18n/catalogue.h"
#include "online/choicepanel.h"
#include "online/feedback.h"
#include "online/newversion.h"
#include "processresources.h"
#include "support/find.h"
#include "support/modaldriver.h"
#include "support/recordingopener.h"
#include "support/userlanguage.h"
#include "testserver.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace zentaro;
using namespace zentaro::online;
using zentaro::testing::Find;
using zentaro::testing::ModalDriver;
using zentaro::testing::TestServer;

namespace {

using zentaro::testing::RecordingOpener;

// Gives the control's rectangle in the window's own coordinates: its top-left corner is mapped
// through each parent up to the window, and its size is kept. Layout checks can then use numbers
// measured from the window's corner, such as the 22×22 close button at (297, 1) in the 320-wide
// notice.
QRect In(QWidget* window, QWidget* control) {
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// A press, a move by offset and a release, as the system delivers them: to the
// widget under the pointer, passed on to its parents while nobody takes them.
void Drag(QWidget* widget, Qt::MouseButton button, QPoint at, QPoint offset) {
    // The global point is worked out once from the press position, then moved by the same offset
    // as the local one. Code that follows the pointer in either coordinate system therefore sees
    // the same move, for example (-40, 25).
    const QPoint global = widget->mapToGlobal(at);
    // The press names the button both as the one that changed and in the held set, as a real press
    // does.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, {});
    QApplication::sendEvent(widget, &press);
    // The move names no changed button but keeps the button in the held set, so a handler that
    // looks for a held button while moving treats it as a drag.
    QMouseEvent move(QEvent::MouseMove, at + offset, global + offset, Qt::NoButton, button, {});
    QApplication::sendEvent(widget, &move);
    // The release names the button and leaves nothing held, which must end any drag;
    // noticeDragging then checks that dragging() is false.
    QMouseEvent release(QEvent::MouseButtonRelease, at + offset, global + offset, button,
                        Qt::NoButton, {});
    QApplication::sendEvent(widget, &release);
}

// Builds a notice over a parent that is shown and active, so tests can check that the notice does
// not take activation. The opener records each address instead of opening it.
struct Notice {
    QWidget main; // stands for the main window
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    // QPointer turns null if the notice is deleted, which lets noticeClosesItselfWithTheAnimation
    // prove that the notice only hides.
    QPointer<TNewVer> window;

    // The default address is one the notice opens as given (see noticeLink_data). The fixed
    // strings passed below produce the label "Click to download Zentaro 1.1" that noticeLayout
    // expects.
    explicit Notice(const QString& url = "https://dl.example/Zentaro-1.1.zip") {
        main.resize(200, 100);
        main.show();
        // Activating main first gives meaning to noticeLayout's later check that main is still the
        // active window once the notice is up.
        main.activateWindow();
        window = new TNewVer(&main, {"Zentaro", "1.1", url, "www.kestrix.example"}, opener);
    }
    // Shown, and done growing out of its centre.
    bool waitShown() {
        // Polls for up to five seconds. By this check, a mask that is not empty means the
        // grow-out-of-the-centre animation is still clipping the window.
        QDeadlineTimer deadline(5000);
        while (!(window->isVisible() && window->mask().isEmpty()) && !deadline.hasExpired())
            QTest::qWait(5);
        // The condition is checked again instead of trusting the loop, so running past the
        // deadline returns false.
        return window->isVisible() && window->mask().isEmpty();
    }
};

// Starts a local test server and a parentless feedback form pointed at it. The form can destroy
// itself on closing, so it is held in a QPointer; in that case the destructor's delete gets null
// and does nothing.
struct Feedback {
    TestServer server;
    QPointer<TFeedbackForm> form;

    // Passing std::nullopt leaves the program's own request time-out in force, which
    // feedbackHttpsFailsHttpDelivers needs for its real three seconds. The default of 5000 is
    // passed in every other case.
    explicit Feedback(std::optional<int> timeoutMs = 5000) {
        server.start();
        // The test server's own certificate is passed as trusted, so the HTTPS attempt can
        // complete against the local server.
        ServerAccess access{server.host(), timeoutMs,
                            QSslCertificate::fromData(TestServer::trustedCertificatePem())};
        // feedbackSent checks that the second string is sent as the appname field and the third as
        // version; translatedTexts checks that the first starts the window title.
        form = new TFeedbackForm({"Zentaro", "KESTRIX - Zentaro", "1.0", access});
    }
    ~Feedback() { delete form; }

    ChoicePanel* like() { return Find<ChoicePanel>(form, "Panel4"); }
    ChoicePanel* dislike() { return Find<ChoicePanel>(form, "Panel5"); }
    QPlainTextEdit* memo() { return Find<QPlainTextEdit>(form, "Memo1"); }
    QLineEdit* email() { return Find<QLineEdit>(form, "Edit1"); }
    QPushButton* send() { return Find<QPushButton>(form, "BitBtn1"); }

    // What the message box after Send said; ok when one came and was closed in time.
    struct Answered {
        // Stays false unless the driver reports that a box appeared and was closed in time;
        // failure then says what went wrong.
        bool ok = false;
        QString failure;
        QString title;
        QString text;
    };
    // The driver is created before the click, so it is already watching when the box opens as a
    // result of Send.
    Answered SendAndAcknowledge() {
        Answered answered;
        ModalDriver<QMessageBox> box([&](QMessageBox* b) {
            answered.title = b->windowTitle();
            answered.text = b->text();
            b->accept();
        });
        QTest::mouseClick(send(), Qt::LeftButton);
        answered.ok = box.ok();
        // The driver's failure text is converted here so that callers can print it with
        // qPrintable.
        answered.failure = QString::fromUtf8(box.failure());
        return answered;
    }
};

// Writes a language file that translates the given texts, and loads it.
void LoadTranslation(QTemporaryDir& dir, const QList<QPair<QString, QString>>& texts) {
    // Each line is the English text in braces followed by its translation and CRLF, written as
    // UTF-8, for example "{Send}Senden".
    QFile file(dir.filePath("Test.lang.txt"));
    // A failed QVERIFY here marks the test as failed but returns only from this helper, so the
    // caller carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const auto& [english, translation] : texts)
        file.write(("{" + english + "}" + translation + "\r\n").toUtf8());
    file.close();
    i18n::LoadLanguage("Test.lang.txt", dir.path(), zentaro::testing::FixedUserLanguage(1033));
}

} // namespace

// QTest runs the private slots in the order declared, and each _data slot supplies the rows for
// the slot of the same name.
class TestOnlineWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void noticeLayout();
    void noticeClosesItselfWithTheAnimation();
    void noticeLink_data();
    void noticeLink();
    void noticeCloseButton();
    void noticeDragging_data();
    void noticeDragging();
    void noticeLinkHover();
    void translatedTexts();
    void feedbackLayout();
    void feedbackChoices_data();
    void feedbackChoices();
    void feedbackSent_data();
    void feedbackSent();
    void feedbackBlankTextIsNotSent();
    void feedbackInvalidEmail();
    void feedbackHttpsFailsHttpDelivers();
    void feedbackStaysWhileSending();
    void feedbackBrokenReplyPostedOncePerAttempt_data();
    void feedbackBrokenReplyPostedOncePerAttempt();
    void feedbackTricklingServerEndsInTime();
    void feedbackEndlessHeadersLeaveNothing_data();
    void feedbackEndlessHeadersLeaveNothing();
    void feedbackEsc_data();
    void feedbackEsc();
};

// The bundled Tahoma font is registered before any window is built, so the label heights and pixel
// sizes checked below use that font. Windows are hidden, closed or destroyed throughout, so
// closing the last one must not make the application quit.
void TestOnlineWindows::initTestCase() {
    QVERIFY(assets::RegisterTahoma());
    QApplication::setQuitOnLastWindowClosed(false);
}

// cleanup runs after every test function, so a translation loaded by one test does not carry over
// to the next.
void TestOnlineWindows::cleanup() {
    // Back to English.
    i18n::LoadLanguage(QString(), QString(), zentaro::testing::FixedUserLanguage(1033));
}

// --- The notice

void TestOnlineWindows::noticeLayout() {
    Notice n;
    QVERIFY(!n.window->isVisible()); // created hidden; the start timer shows it
    QVERIFY(n.waitShown());
    TNewVer* w = n.window;
    // Asserting 96 DPI first means that a failure in the pixel checks below points at the display
    // setup.
    QCOMPARE(w->logicalDpiX(), 96);
    QCOMPARE(w->size(), QSize(320, 68));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The notice sits in the screen's top-right corner with a 5-pixel gap. On a 1920-wide screen
    // starting at x 0, right() is 1919, so x is 1919 + 1 - 320 - 5 = 1595 and y is 5.
    QCOMPARE(w->pos(), QPoint(screen.right() + 1 - 320 - 5, screen.top() + 5));
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(w->windowType(), Qt::Tool); // no taskbar entry
    QCOMPARE(In(w, Find<QLabel>(w, "Image1")), QRect(4, 4, 60, 60));
    // The close strip lies flush with the inner right edge at x 297 and is one pixel in from the
    // top and bottom: 1 + 66 + 1 = 68, the notice's height.
    QCOMPARE(In(w, Find<QWidget>(w, "Panel3")), QRect(320 - 1 - 22, 1, 22, 66));
    QCOMPARE(In(w, Find<QWidget>(w, "Button1")), QRect(320 - 1 - 22, 1, 22, 22));
    QCOMPARE(Find<QLabel>(w, "Label1")->height(), 16);
    QCOMPARE(Find<QLabel>(w, "Label1")->text(), QStringLiteral("UPDATE AVAILABLE"));
    QCOMPARE(Find<QLabel>(w, "Label2")->text(), QStringLiteral("Click to download Zentaro 1.1"));
    QVERIFY(Find<QLabel>(w, "Label2")->font().underline());
    QVERIFY(!Find<QLabel>(w, "Image1")->pixmap().isNull());
    QVERIFY(!Find<QPushButton>(w, "Button1")->icon().isNull());
    // Typing goes on reaching the main window.
    QCOMPARE(QApplication::activeWindow(), &n.main);
    // The countdown starts at 11; noticeClosesItselfWithTheAnimation steps it down to the close.
    QCOMPARE(w->CloseCountdown(), 11);
}

void TestOnlineWindows::noticeClosesItselfWithTheAnimation() {
    Notice n;
    QVERIFY(n.waitShown());
    auto* timerClose = Find<QTimer>(n.window, "TimerClose");
    QVERIFY(timerClose->isActive());
    QCOMPARE(timerClose->interval(), 1000);
    // The close timer's handler is called by hand instead of waiting eleven seconds: ten ticks
    // take the countdown from 11 to 1 and leave the notice visible.
    for (int tick = 1; tick <= 10; ++tick)
        n.window->TimerCloseTimer();
    QCOMPARE(n.window->CloseCountdown(), 1);
    QVERIFY(n.window->isVisible());
    // The eleventh tick stops TimerClose and begins the shrink instead of hiding the notice at
    // once.
    n.window->TimerCloseTimer();
    QVERIFY(!timerClose->isActive());
    // Shrinking into its centre first, then hidden, never destroyed.
    QVERIFY(n.window->isVisible());
    // QTRY keeps the event loop running, so the animation can play to its end.
    QTRY_VERIFY_WITH_TIMEOUT(!n.window->isVisible(), 5000);
    // The pointer is still valid, so the notice was hidden, not deleted.
    QVERIFY(n.window);
    // Closing on the countdown opens nothing.
    QVERIFY(n.opener->urls.empty());
}

void TestOnlineWindows::noticeLink_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("opened");
    QTest::newRow("download address") << "https://dl.example/Zentaro-1.1.zip"
                                      << "https://dl.example/Zentaro-1.1.zip";
    QTest::newRow("empty: home page") << ""
                                      << "http://www.kestrix.example";
    QTest::newRow("file address: home page") << "file:///etc/passwd"
                                             << "http://www.kestrix.example";
}

void TestOnlineWindows::noticeLink() {
    QFETCH(QString, url);
    QFETCH(QString, opened);
    Notice n(url);
    QVERIFY(n.waitShown());
    auto* link = Find<QLabel>(n.window, "Label2");
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    // Clicks the centre of the link label.
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    QCOMPARE(n.opener->urls, std::vector<std::string>{opened.toStdString()});
    QVERIFY(!n.window->isVisible()); // at once, without the animation
}

void TestOnlineWindows::noticeCloseButton() {
    Notice n;
    QVERIFY(n.waitShown());
    QTest::mouseClick(Find<QPushButton>(n.window, "Button1"), Qt::LeftButton);
    QVERIFY(!n.window->isVisible());
    QVERIFY(n.opener->urls.empty());
    // Closing with the button also stops the hover timer.
    QVERIFY(!Find<QTimer>(n.window, "TimerLink")->isActive());
}

// at is in the source widget's own coordinates. For example, (0, 30) on the notice is on its left
// edge, and (11, 50) is in the 22-wide close strip below the 22-high button. The frame, the icon
// with the left or middle button, the heading and the strip move the notice. The link, Panel2, the
// close button and the right button on the icon do not.
void TestOnlineWindows::noticeDragging_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("frame") << "NewVer" << QPoint(0, 30) << Qt::LeftButton << true;
    QTest::newRow("icon, left") << "Image1" << QPoint(30, 30) << Qt::LeftButton << true;
    QTest::newRow("icon, middle") << "Image1" << QPoint(30, 30) << Qt::MiddleButton << true;
    QTest::newRow("icon, right") << "Image1" << QPoint(30, 30) << Qt::RightButton << false;
    QTest::newRow("heading") << "Label1" << QPoint(20, 8) << Qt::LeftButton << true;
    QTest::newRow("close strip") << "Panel3" << QPoint(11, 50) << Qt::LeftButton << true;
    QTest::newRow("link") << "Label2" << QPoint(20, 10) << Qt::LeftButton << false;
    QTest::newRow("beside the link") << "Panel2" << QPoint(1, 60) << Qt::LeftButton << false;
    QTest::newRow("close button") << "Button1" << QPoint(11, 11) << Qt::LeftButton << false;
}

void TestOnlineWindows::noticeDragging() {
    QFETCH(QString, name);
    QFETCH(QPoint, at);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, moves);
    Notice n;
    // The notice gets an object name so that the "frame" row can name it like the others; the
    // ternary below handles it, since Find looks only among children.
    n.window->setObjectName("NewVer");
    QVERIFY(n.waitShown());
    QWidget* source =
        name == "NewVer" ? n.window.data() : Find<QWidget>(n.window, qPrintable(name));
    const QPoint before = n.window->pos();
    Drag(source, button, at, QPoint(-40, 25));
    // A drag that moves the notice shifts it by exactly the offset, (-40, 25), and never resizes
    // it.
    QCOMPARE(n.window->pos(), moves ? before + QPoint(-40, 25) : before);
    QCOMPARE(n.window->size(), QSize(320, 68));
    // After the release no drag may be left in progress, also in the rows where nothing moved.
    QVERIFY(!n.window->dragging());
}

void TestOnlineWindows::noticeLinkHover() {
    Notice n;
    QVERIFY(n.waitShown());
    auto* link = Find<QLabel>(n.window, "Label2");
    // TimerLink polls every 100 ms. Here its handler is called straight after the real pointer is
    // placed, so nothing waits on the timer.
    QCOMPARE(Find<QTimer>(n.window, "TimerLink")->interval(), 100);
    const QPalette style = QApplication::palette();
    QCursor::setPos(link->mapToGlobal(link->rect().center()));
    n.window->TimerLinkTimer();
    // Over the link, the text takes the application palette's Highlight colour. At (-5, -5) from
    // the label's corner it returns to WindowText.
    QCOMPARE(link->palette().color(QPalette::WindowText), style.color(QPalette::Highlight));
    QCursor::setPos(link->mapToGlobal(QPoint(-5, -5)));
    n.window->TimerLinkTimer();
    QCOMPARE(link->palette().color(QPalette::WindowText), style.color(QPalette::WindowText));
}

void TestOnlineWindows::translatedTexts() {
    QTemporaryDir dir;
    // Each key must match the English text exactly. The window title shows the app name followed
    // by the translated word, "Zentaro Rückmeldung".
    LoadTranslation(dir, {{"UPDATE AVAILABLE", QString::fromUtf8("AKTUALISIERUNG")},
                          {"Click to download", QString::fromUtf8("Herunterladen:")},
                          {"feedback", "Rückmeldung"},
                          {"I like it!", QString::fromUtf8("Gefällt mir!")},
                          {"I dislike it!", QString::fromUtf8("Gefällt mir nicht!")},
                          {"Send", "Senden"}});
    {
        // The notice lives in its own block, so it and its main window are gone before the
        // feedback form is built.
        Notice n;
        QCOMPARE(Find<QLabel>(n.window, "Label1")->text(), QString::fromUtf8("AKTUALISIERUNG"));
        QCOMPARE(Find<QLabel>(n.window, "Label2")->text(),
                 QString::fromUtf8("Herunterladen: Zentaro 1.1"));
    }
    Feedback f;
    QCOMPARE(f.form->windowTitle(), QString::fromUtf8("Zentaro Rückmeldung"));
    QCOMPARE(f.send()->text(), QStringLiteral("Senden"));
    f.form->show();
    // Choosing "dislike" shows how a translated choice is written into the sent text.
    QTest::mouseClick(f.dislike(), Qt::LeftButton);
    f.memo()->setPlainText("Zu langsam");
    ModalDriver<QMessageBox> box([](QMessageBox* b) { b->accept(); });
    QTest::mouseClick(f.send(), Qt::LeftButton);
    QVERIFY2(box.ok(), box.failure());
    QCOMPARE(f.server.requests.size(), 1);
    // The sent choice keeps the English text and adds the translation in brackets, then a bare CR
    // before the user's text.
    QCOMPARE(f.server.requests[0].field("feedback"),
             QString::fromUtf8("I dislike it! (Gefällt mir nicht!)\rZu langsam"));
}

// --- The feedback window

void TestOnlineWindows::feedbackLayout() {
    Feedback f;
    TFeedbackForm* w = f.form;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->size(), QSize(525, 326));
    // Equal minimum and maximum sizes fix the window at 525×326.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->windowTitle(), QStringLiteral("Zentaro feedback"));
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Centred on the screen, give or take the frame the system adds.
    QVERIFY((w->geometry().center() - QGuiApplication::primaryScreen()->geometry().center())
                .manhattanLength() <= 8);
    // The dislike panel takes the right 256 pixels and ends at x 524 = 525 - 1. The like panel
    // starts at 0 and fills the rest: 525 - 256 = 269 pixels.
    QCOMPARE(In(w, f.dislike()).width(), 256);
    QCOMPARE(In(w, f.dislike()).right(), 524);
    QCOMPARE(In(w, f.like()).left(), 0);
    QCOMPARE(In(w, f.like()).width() + 256, 525);
    QCOMPARE(In(w, Find<QLabel>(w, "Image1")).size(), QSize(32, 32));
    QCOMPARE(f.send()->size(), QSize(172, 33));
    QVERIFY(In(w, f.send()).right() > 500);
    QVERIFY(!f.send()->icon().isNull());
    QCOMPARE(f.like()->text(), QStringLiteral("I like it!"));
    QCOMPARE(f.dislike()->text(), QStringLiteral("I dislike it!"));
    QCOMPARE(f.like()->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(Find<QLabel>(w, "Label1")->text(),
             QStringLiteral("We would really appreciate your feedback."));
    QCOMPARE(Find<QLabel>(w, "Label1")->font().pointSize(), 12);
    QCOMPARE(Find<QLabel>(w, "Label2")->text(), QStringLiteral("What did you like or dislike?"));
    QVERIFY(Find<QLabel>(w, "Label2")->font().bold());
    QCOMPARE(Find<QLabel>(w, "Label3")->text(), QStringLiteral("Include my e-mail:"));
    QVERIFY(!TFeedbackForm::IsSelected(f.like()) && !TFeedbackForm::IsSelected(f.dislike()));

    // The limits: 100 characters of address, 10,000 of text, also when pasted.
    QCOMPARE(f.email()->maxLength(), 100);
    f.memo()->setFocus();
    // 9990 a's and then 20 b's: only 10 of the b's fit, giving exactly 10000 characters ending in
    // 10 b's. Pasted text over the limit is cut, not refused.
    f.memo()->insertPlainText(QString(9990, u'a'));
    f.memo()->insertPlainText(QString(20, u'b'));
    QCOMPARE(f.memo()->toPlainText().size(), 10000);
    QVERIFY(f.memo()->toPlainText().endsWith(QString(10, u'b')));
    // A key typed at the limit is dropped as well, so the length stays 10000.
    QTest::keyClick(f.memo(), Qt::Key_C);
    QCOMPARE(f.memo()->toPlainText().size(), 10000);
}

void TestOnlineWindows::feedbackChoices_data() {
    // The rows show that Image1 belongs to the like choice and Image2 to dislike. Clicking a
    // selected choice again clears it, and choosing one clears the other. Only the left button
    // selects, and the right button neither selects nor clears.
    QTest::addColumn<QStringList>("clicks"); // panel or picture, then the button: "Panel4:L"
    QTest::addColumn<bool>("like");
    QTest::addColumn<bool>("dislike");
    QTest::newRow("like") << QStringList{"Panel4:L"} << true << false;
    QTest::newRow("like twice: none") << QStringList{"Panel4:L", "Panel4:L"} << false << false;
    QTest::newRow("like, then dislike") << QStringList{"Panel4:L", "Panel5:L"} << false << true;
    QTest::newRow("dislike, then like") << QStringList{"Image2:L", "Image1:L"} << true << false;
    QTest::newRow("on the picture") << QStringList{"Image1:L"} << true << false;
    QTest::newRow("right button") << QStringList{"Panel4:R"} << false << false;
    QTest::newRow("middle button") << QStringList{"Panel5:M"} << false << false;
    QTest::newRow("right button keeps the choice")
        << QStringList{"Panel4:L", "Image1:R"} << true << false;
}

void TestOnlineWindows::feedbackChoices() {
    QFETCH(QStringList, clicks);
    QFETCH(bool, like);
    QFETCH(bool, dislike);
    Feedback f;
    f.form->show();
    for (const QString& click : clicks) {
        const QStringList parts = click.split(':');
        // Any letter other than L or R is taken as the middle button.
        const Qt::MouseButton button = parts[1] == "L"   ? Qt::LeftButton
                                       : parts[1] == "R" ? Qt::RightButton
                                                         : Qt::MiddleButton;
        QWidget* target = Find<QWidget>(f.form, qPrintable(parts[0]));
        // The point (10, 10) lies inside the panels and also inside the 32×32 pictures.
        QTest::mousePress(target, button, {}, QPoint(10, 10));
        QTest::mouseRelease(target, button, {}, QPoint(10, 10));
    }
    QCOMPARE(TFeedbackForm::IsSelected(f.like()), like);
    QCOMPARE(TFeedbackForm::IsSelected(f.dislike()), dislike);
    // The look: highlight and a lowered edge when selected.
    const QPalette style = QApplication::palette();
    // Selected: Highlight background, HighlightedText text and a Sunken frame. Not selected:
    // Button, WindowText and Raised.
    for (auto [panel, selected] : {std::pair{f.like(), like}, std::pair{f.dislike(), dislike}}) {
        QCOMPARE(panel->palette().color(QPalette::Window),
                 style.color(selected ? QPalette::Highlight : QPalette::Button));
        QCOMPARE(panel->palette().color(QPalette::WindowText),
                 style.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
        QCOMPARE(panel->frameShadow(), selected ? QFrame::Sunken : QFrame::Raised);
    }
}

// A reply counts as delivered only if it is exactly "OK", optionally followed by one line end, so
// "ok", "OK." and "OK\r\nDONE" fail. The text is trimmed and its line ends become CRLF. A chosen
// answer comes first, followed by a bare CR. The address is trimmed. "&", "=" and "%" in the text
// arrive unchanged.
void TestOnlineWindows::feedbackSent_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("sentFeedback");
    QTest::addColumn<QString>("sentEmail"); // "-": no field
    QTest::addColumn<bool>("delivered");
    QTest::newRow("like, Great") << "Panel4"
                                 << "Great"
                                 << "" << QByteArray("OK") << "I like it!\rGreat"
                                 << "-" << true;
    QTest::newRow("dislike, lines, address")
        << "Panel5"
        << "\n  line 1\nline 2 \n\n"
        << "  a.b+c@mail.example.org " << QByteArray("OK\r\n") << "I dislike it!\rline 1\r\nline 2"
        << "a.b+c@mail.example.org" << true;
    QTest::newRow("no choice") << ""
                               << "Hello & bye = 100%"
                               << "" << QByteArray("OK\n") << "Hello & bye = 100%"
                               << "-" << true;
    QTest::newRow("ok") << ""
                        << "x"
                        << "" << QByteArray("ok") << "x"
                        << "-" << false;
    QTest::newRow("OK.") << ""
                         << "x"
                         << "" << QByteArray("OK.") << "x"
                         << "-" << false;
    QTest::newRow("OK and more") << ""
                                 << "x"
                                 << "" << QByteArray("OK\r\nDONE") << "x"
                                 << "-" << false;
}

void TestOnlineWindows::feedbackSent() {
    QFETCH(QString, choice);
    QFETCH(QString, text);
    QFETCH(QString, email);
    QFETCH(QByteArray, reply);
    QFETCH(QString, sentFeedback);
    QFETCH(QString, sentEmail);
    QFETCH(bool, delivered);
    Feedback f;
    // Each request gets a 200 text/plain reply whose body is the row's reply.
    f.server.respond = [reply](const TestServer::Request&) {
        return TestServer::Answer::Reply(200, "text/plain", reply);
    };
    f.form->show();
    if (!choice.isEmpty())
        QTest::mouseClick(Find<QWidget>(f.form, qPrintable(choice)), Qt::LeftButton);
    f.memo()->setPlainText(text);
    f.email()->setText(email);

    QString title;
    QString message;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    ModalDriver<QMessageBox> box([&](QMessageBox* b) {
        title = b->windowTitle();
        message = b->text();
        icon = b->icon();
        b->accept();
    });
    QTest::mouseClick(f.send(), Qt::LeftButton);
    QVERIFY2(box.ok(), box.failure());
    // The busy cursor has been taken down by the time Send has finished and the box is closed.
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    QCOMPARE(f.server.requests.size(), 1);
    const TestServer::Request& request = f.server.requests[0];
    // Over HTTPS; where the server cannot serve it, the fields come over the fallback.
    QCOMPARE(request.tls, !TestServer::tlsMissing());
    QCOMPARE(request.path, QByteArray("/php/feedback.php"));
    // The order of the fields is checked too: cmd, appname, version and feedback, then email only
    // when an address was given.
    QStringList names;
    for (const auto& field : request.fields)
        names << field.first;
    QStringList expected{"cmd", "appname", "version", "feedback"};
    if (sentEmail != "-")
        expected << "email";
    QCOMPARE(names, expected);
    QCOMPARE(request.field("cmd"), QStringLiteral("feedback"));
    QCOMPARE(request.field("appname"), QStringLiteral("KESTRIX - Zentaro"));
    QCOMPARE(request.field("version"), QStringLiteral("1.0"));
    QCOMPARE(request.field("feedback"), sentFeedback);
    if (sentEmail != "-")
        QCOMPARE(request.field("email"), sentEmail);

    if (delivered) {
        QCOMPARE(title, QStringLiteral("Success"));
        QCOMPARE(message, QStringLiteral("Your feedback is received.\n\nThank you!"));
        QCOMPARE(icon, QMessageBox::Information);
        // The form deletes itself after closing, which the QPointer shows by becoming null.
        QTRY_VERIFY_WITH_TIMEOUT(f.form.isNull(), 5000); // closed, and so destroyed
    } else {
        QCOMPARE(title, QStringLiteral("Failure"));
        QCOMPARE(message, QStringLiteral("Something went wrong. Your feedback could not be "
                                         "delivered.\n\nPlease try again later."));
        QCOMPARE(icon, QMessageBox::Critical);
        // Everything the user entered is still there.
        QVERIFY(f.form && f.form->isVisible());
        QCOMPARE(f.memo()->toPlainText(), text);
        QCOMPARE(f.email()->text(), email);
    }
}

void TestOnlineWindows::feedbackBlankTextIsNotSent() {
    Feedback f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowActive(f.form));
    QTest::mouseClick(f.like(), Qt::LeftButton);
    // Text that is only spaces, tabs and line ends counts as blank. Nothing is sent, no box
    // appears, and focus goes back to the text even though the address field had it.
    f.memo()->setPlainText("  \n\t \n ");
    f.email()->setFocus();
    QTest::mouseClick(f.send(), Qt::LeftButton);
    QCOMPARE(QApplication::activeModalWidget(), nullptr); // no message
    QVERIFY(f.memo()->hasFocus());
    // The short wait lets any request that was started reach the server before the test checks
    // that none came.
    QTest::qWait(50);
    QVERIFY(f.server.requests.isEmpty());
    QVERIFY(f.form->isVisible());
}

void TestOnlineWindows::feedbackInvalidEmail() {
    Feedback f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowActive(f.form));
    f.memo()->setPlainText("Nice");
    // This address is refused before any request goes out. A Failure box appears, and focus moves
    // to the address field although the text had it.
    f.email()->setText("user@localhost");
    f.memo()->setFocus();
    const Feedback::Answered answered = f.SendAndAcknowledge();
    QVERIFY2(answered.ok, qPrintable(answered.failure));
    QCOMPARE(answered.title, QStringLiteral("Failure"));
    QCOMPARE(answered.text, QStringLiteral("Invalid e-mail address!"));
    QCOMPARE(f.form->focusWidget(), f.email());
    QVERIFY(f.server.requests.isEmpty());
    QVERIFY(f.form->isVisible());
}

void TestOnlineWindows::feedbackHttpsFailsHttpDelivers() {
    // The real three seconds: the HTTPS attempt waits them out, then plain HTTP
    // delivers the same fields.
    if (const char* why = TestServer::tlsMissing())
        QSKIP(why);
    // With std::nullopt the real time-out applies. The server holds only TLS requests, so the
    // HTTPS attempt runs out of time and the HTTP attempt gets "OK".
    Feedback f(std::nullopt);
    f.server.respond = [](const TestServer::Request& r) {
        TestServer::Answer answer = TestServer::Answer::Reply(200, "text/plain", "OK");
        answer.hang = r.tls;
        return answer;
    };
    f.form->show();
    f.memo()->setPlainText("Fast!");
    const Feedback::Answered answered = f.SendAndAcknowledge();
    QVERIFY2(answered.ok, qPrintable(answered.failure));
    QCOMPARE(answered.title, QStringLiteral("Success"));
    QCOMPARE(f.server.requests.size(), 2);
    QVERIFY(f.server.requests[0].tls);
    QVERIFY(!f.server.requests[1].tls);
    QCOMPARE(f.server.requests[1].path, QByteArray("/php/feedback.php"));
    // The fallback posts byte for byte the same body that the first attempt sent.
    QCOMPARE(f.server.requests[1].body, f.server.requests[0].body);
}

void TestOnlineWindows::feedbackStaysWhileSending() {
    // The 400 ms time-out and the refused TLS mean the HTTP attempt, which the server holds, ends
    // within 400 ms, and the Send ends in a failure box.
    Feedback f(400);
    f.server.tls = TestServer::Tls::Refused;
    f.server.respond = [](const TestServer::Request&) { return TestServer::Answer::Hang(); };
    f.form->show();
    f.memo()->setPlainText("Hello");
    bool sendingSeen = false;
    bool busyCursor = false;
    // While the request is out, the window is asked to close.
    QTimer probe;
    probe.setInterval(5);
    // The probe can fire only if sending keeps the event loop running while a request is out,
    // since the click has not yet returned. Once a request has arrived, it notes sending() and the
    // busy cursor, then asks the window to close.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // The probe acts until it has once seen sending() true.
        if (f.server.requests.isEmpty() || sendingSeen)
            return;
        sendingSeen = f.form->sending();
        busyCursor = QApplication::overrideCursor() &&
                     QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        f.form->close();
    });
    probe.start();
    ModalDriver<QMessageBox> box([](QMessageBox* b) { b->accept(); });
    QTest::mouseClick(f.send(), Qt::LeftButton);
    QVERIFY2(box.ok(), box.failure());
    QVERIFY(sendingSeen);
    QVERIFY(busyCursor);
    // The close asked for during sending had no effect: the form is still shown once the failure
    // box is gone.
    QVERIFY(f.form && f.form->isVisible());
    QVERIFY(!f.form->sending());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestOnlineWindows::feedbackBrokenReplyPostedOncePerAttempt_data() {
    QTest::addColumn<int>("fault");
    QTest::newRow("cut off in the headers") << int(TestServer::Answer::Fault::CutHeaders);
    QTest::newRow("no status line") << int(TestServer::Answer::Fault::Garbage);
    QTest::newRow("closed without a reply") << int(TestServer::Answer::Fault::Drop);
}

// One click, one post over HTTPS and one over HTTP, however the replies break off;
// then the failure, which invites the user to try again.
void TestOnlineWindows::feedbackBrokenReplyPostedOncePerAttempt() {
    QFETCH(int, fault);
    if (const char* why = TestServer::tlsMissing())
        QSKIP(why);
    Feedback f;
    f.server.respond = [fault](const TestServer::Request&) {
        return TestServer::Answer::Failing(TestServer::Answer::Fault(fault));
    };
    f.form->show();
    f.memo()->setPlainText("Once, please");
    const Feedback::Answered answered = f.SendAndAcknowledge();
    QVERIFY2(answered.ok, qPrintable(answered.failure));
    QCOMPARE(answered.title, QStringLiteral("Failure"));
    // Each fault produces exactly one post per scheme, HTTPS first and then HTTP, with no repeat
    // inside an attempt.
    QCOMPARE(f.server.requests.size(), 2);
    QVERIFY(f.server.requests[0].tls);
    QVERIFY(!f.server.requests[1].tls);
    QVERIFY(f.form && f.form->isVisible());
}

// A server that answers one byte at a time holds each attempt no longer than its
// deadline; the window then reports the failure and takes input again.
void TestOnlineWindows::feedbackTricklingServerEndsInTime() {
    if (const char* why = TestServer::tlsMissing())
        QSKIP(why); // both attempts must be held
    // Each attempt gets 300 ms. The 302-byte reply is sent one byte at a time, so neither attempt
    // can read up to "OK" before its deadline.
    Feedback f(300);
    f.server.respond = [](const TestServer::Request&) {
        TestServer::Answer answer;
        answer.body = QByteArray(300, ' ') + "OK";
        answer.fault = TestServer::Answer::Fault::Trickle; // some 15 seconds each
        return answer;
    };
    f.form->show();
    f.memo()->setPlainText("Slowly");
    const Feedback::Answered answered = f.SendAndAcknowledge();
    QVERIFY2(answered.ok, qPrintable(answered.failure));
    QCOMPARE(answered.title, QStringLiteral("Failure"));
    QCOMPARE(f.server.requests.size(), 2);
    QVERIFY(!f.form->sending());
}

void TestOnlineWindows::feedbackEndlessHeadersLeaveNothing_data() {
    QTest::addColumn<int>("fault");
    QTest::newRow("as fast as they go") << int(TestServer::Answer::Fault::FloodHeaders);
    QTest::newRow("one by one") << int(TestServer::Answer::Fault::EndlessHeaders);
}

// A server whose reply headers never end holds each Send no longer than its
// attempts' deadlines, and what the attempts took goes with them: no thread,
// socket or memory stays behind.
void TestOnlineWindows::feedbackEndlessHeadersLeaveNothing() {
    QFETCH(int, fault);
    if (const char* why = TestServer::tlsMissing())
        QSKIP(why); // both attempts must be held
    // Each attempt gets 500 ms.
    Feedback f(500);
    f.form->show();
    f.memo()->setPlainText("Endless");
    // What the first Send sets up for good (the TLS library, the system's
    // certificates, the message box's helpers) is there before the count.
    f.server.respond = [](const TestServer::Request&) {
        return TestServer::Answer::Failing(TestServer::Answer::Fault::Drop);
    };
    // A first Send, whose connection is dropped, sets up what stays for the life of the process
    // before the resources are counted.
    QVERIFY(f.SendAndAcknowledge().ok);
    const std::optional<testing::ProcessResources> before = testing::ProcessResources::Now();
    if (!before)
        QSKIP("no /proc/self to count threads, sockets and memory in");
    // Clearing the list makes the counts below start from zero.
    f.server.requests.clear();
    f.server.respond = [fault](const TestServer::Request&) {
        return TestServer::Answer::Failing(TestServer::Answer::Fault(fault));
    };
    for (int send = 1; send <= 2; ++send) {
        const Feedback::Answered answered = f.SendAndAcknowledge();
        QVERIFY2(answered.ok, qPrintable(answered.failure));
        QCOMPARE(answered.title, QStringLiteral("Failure"));
        // Each Send makes two requests, so the totals are 2 and then 4.
        QCOMPARE(f.server.requests.size(), 2 * send);
    }
    // The stream would take hundreds of megabytes; a few may stay with the allocator.
    const QString held = testing::HeldSince(*before, 30000, 8 * 1024);
    QVERIFY2(held.isEmpty(), qPrintable(held));
}

void TestOnlineWindows::feedbackEsc_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("text") << "Memo1";
    QTest::newRow("e-mail") << "Edit1";
    QTest::newRow("Send") << "BitBtn1";
}

void TestOnlineWindows::feedbackEsc() {
    QFETCH(QString, name);
    Feedback f;
    // The driver acts once exec shows the form modally. Esc in any of the three controls must
    // close it, and exec then returns.
    ModalDriver<TFeedbackForm> driver([&](TFeedbackForm* form) {
        QWidget* control = Find<QWidget>(form, qPrintable(name));
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
    });
    f.form->exec();
    QVERIFY2(driver.ok(), driver.failure());
    // Esc closes without sending anything, and the form destroys itself on closing.
    QVERIFY(f.form.isNull()); // destroyed on closing
    QVERIFY(f.server.requests.isEmpty());
}

// QTEST_MAIN creates the QApplication and runs the slots. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestOnlineWindows)
#include "test_online_windows.moc"
