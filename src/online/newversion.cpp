/*
 * Shows a frameless, always-on-top notice of a new version near the top right corner of the
 * primary screen, with a link that opens the download address. The constructor builds the widgets,
 * drag grips, three timers and a mask animation, then FormCreate places the window and fills its
 * texts. TimerStart shows the window on its first tick, revealing it from the centre. TimerClose
 * counts down once a second and at zero plays the shrinking animation, whose end closes the
 * window. TimerLink recolours the link as the cursor passes over it, and closeEvent stops all of
 * this.
 */
#include "online/newversion.h"

#include "assets/appfonts.h"
#include "assets/inkicon.h"
#include "assets/pictures.h"
#include "i18n/catalogue.h"
#include "online/check.h"
#include "ui_newversion.h"
#include "widgets/windowdragger.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

namespace zentaro::online {

namespace {

// Sizes in pixels. The window's corner sits kScreenMargin in from the screen's top right, and each
// reveal or hide lasts kAnimationMs.
constexpr int kClientWidth = 320;
constexpr int kClientHeight = 68;
constexpr int kScreenMargin = 5;
constexpr int kAnimationMs = 100;

// Takes the application's Tahoma at a pixel size and adds an underline when asked, as the link
// needs.
QFont Tahoma(int pixels, bool bold = false, bool underline = false) {
    QFont font = assets::Tahoma(pixels, bold);
    font.setUnderline(underline);
    return font;
}

} // namespace

TNewVer::TNewVer(QWidget* mainWindow, Inputs inputs, std::shared_ptr<platform::Opener> opener)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                              Qt::WindowDoesNotAcceptFocus),
      ui(std::make_unique<Ui::TNewVer>()), inputs_(std::move(inputs)), opener_(std::move(opener)),
      mainWindow_(mainWindow) {
    ui->setupUi(this);
    // Typing goes on reaching the main window while the notice is shown.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(Tahoma(11));
    ui->Label1->setFont(Tahoma(13, true));
    ui->Label2->setFont(Tahoma(13, false, true));
    QPalette background = palette();
    background.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);
    ui->Button1->setIcon(assets::InkIcon(QStringLiteral(":/icons/close.svg")));

    // Drag sources: the window, its frame, the icon, the heading and the button's
    // strip. The link, the panel around it and the button itself are not.
    dragger_ = new widgets::WindowDragger(this);
    dragger_->addGrips({this, ui->Panel1, ui->Image1, ui->Label1, ui->Panel3});
    // The filter lets eventFilter see the link's clicks. No-propagation keeps presses on the link
    // and its panel from reaching the window, which is a grip.
    ui->Label2->installEventFilter(this);
    ui->Panel2->setAttribute(Qt::WA_NoMousePropagation);
    ui->Label2->setAttribute(Qt::WA_NoMousePropagation);
    connect(ui->Button1, &QPushButton::clicked, this, &TNewVer::Button1Click);

    TimerStart = new QTimer(this);
    TimerStart->setObjectName(QStringLiteral("TimerStart"));
    // Fires once, because the handler stops it, as soon as the event loop runs after construction.
    TimerStart->setInterval(1);
    connect(TimerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);
    TimerClose = new QTimer(this);
    TimerClose->setObjectName(QStringLiteral("TimerClose"));
    // With CloseCountdown_ starting at 11, the eleventh tick, about 11 s after creation, starts
    // the closing animation.
    TimerClose->setInterval(1000);
    connect(TimerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);
    TimerLink = new QTimer(this);
    TimerLink->setObjectName(QStringLiteral("TimerLink"));
    TimerLink->setInterval(100);
    connect(TimerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);

    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kAnimationMs);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The visible part: a rectangle about the centre, value of the full size.
        const double share = value.toDouble();
        // The window is 320 wide, so a share of 0.5 gives w = 160 and a mask from x = 80. The
        // minimum of 1 keeps the region non-empty at a share of 0.
        const int w = std::max(1, qRound(width() * share));
        const int h = std::max(1, qRound(height() * share));
        setMask(QRegion((width() - w) / 2, (height() - h) / 2, w, h));
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        // After revealing, the mask is removed so nothing stays clipped. After hiding, the window
        // closes.
        if (opening_)
            clearMask();
        else
            close();
    });

    // Placement and texts are set before the timers start, so the first show already has them.
    FormCreate();
    TimerStart->start();
    TimerClose->start();
    TimerLink->start();
}

TNewVer::~TNewVer() = default;

void TNewVer::FormCreate() {
    QPixmap icon = assets::PictureIcon(QStringLiteral(":/zentaro.svg")).pixmap(QSize(48, 48));
    ui->Image1->setPixmap(icon);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // For a 1920-wide screen at the origin: x = 1920 - 320 - 5 = 1595 and y = 5.
        move(area.x() + area.width() - width() - kScreenMargin, area.y() + kScreenMargin);
    }

    ui->Label1->setText(i18n::TranslateText(QStringLiteral("UPDATE AVAILABLE")));
    ui->Label2->setText(i18n::TranslateText(QStringLiteral("Click to download")) + u' ' +
                        inputs_.AppProductName + u' ' + inputs_.LatestVersion);
    // Gives the link its starting colour before the first 100 ms tick.
    TimerLinkTimer();
}

void TNewVer::TimerStartTimer() {
    TimerStart->stop();
    // The 1x1 mask is set before show, so the full window never appears before the reveal.
    Animate(true);
    show();
    // The notice takes no focus; should the system have moved it all the same,
    // it goes back to the main window.
    if (mainWindow_)
        mainWindow_->activateWindow();
}

void TNewVer::TimerCloseTimer() {
    --CloseCountdown_;
    // Testing <= 0 rather than == 0 also covers direct calls made after the countdown has passed
    // zero.
    if (CloseCountdown_ <= 0) {
        TimerClose->stop();
        Animate(false);
    }
}

void TNewVer::TimerLinkTimer() {
    // Hover is found by polling the cursor position, not from enter or leave events.
    const bool over = ui->Label2->rect().contains(ui->Label2->mapFromGlobal(QCursor::pos()));
    const QPalette style = QApplication::palette();
    QPalette link = ui->Label2->palette();
    link.setColor(QPalette::WindowText,
                  style.color(over ? QPalette::Highlight : QPalette::WindowText));
    ui->Label2->setPalette(link);
}

void TNewVer::Label2Click() {
    // Without an opener, the click only closes the notice.
    if (opener_)
        opener_->OpenUrl(DownloadAddress(inputs_.DownloadURL, inputs_.ServerHost).toStdString());
    close();
}

void TNewVer::Button1Click() {
    close();
}

void TNewVer::closeEvent(QCloseEvent* event) {
    // Only hidden: the notice is not shown again during this run, and its
    // timers have nothing more to do.
    animation_->stop();
    // A close during an animation would otherwise leave a partial mask on the widget.
    clearMask();
    TimerStart->stop();
    TimerClose->stop();
    TimerLink->stop();
    dragger_->stop();
    QWidget::closeEvent(event);
}

void TNewVer::Animate(bool opening) {
    animation_->stop();
    // opening_ is set before start, because the finished handler reads it to choose between
    // clearing the mask and closing.
    opening_ = opening;
    if (opening)
        setMask(QRegion(width() / 2, height() / 2, 1, 1));
    animation_->setStartValue(opening ? 0.0 : 1.0);
    animation_->setEndValue(opening ? 1.0 : 0.0);
    animation_->start();
}

bool TNewVer::dragging() const {
    return dragger_->dragging();
}

// --- The link

bool TNewVer::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);

    if (watched == ui->Label2) {
        // The link: a click of the left button, released over it.
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (type == QEvent::MouseButtonPress) {
            linkPressed_ = true;
        } else if (type == QEvent::MouseButtonRelease) {
            // A press dragged off the link and released elsewhere is not a click.
            const bool click =
                linkPressed_ && ui->Label2->rect().contains(mouse->position().toPoint());
            linkPressed_ = false;
            if (click)
                Label2Click();
        }
        // Left presses and releases on the link are consumed, so the label never handles them
        // itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zentaro::online
