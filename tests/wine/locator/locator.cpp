// A Qt plugin that tells a test where the controls of a running window program
// are, so that the test can click them through the window system by name, as a
// user would, instead of at coordinates it has to know. Loaded into the real
// program as the generic plugin "zentarolocator" (QT_QPA_GENERIC_PLUGINS, or
// the argument -plugin), given a folder after a colon:
//
//   QT_QPA_GENERIC_PLUGINS=zentarolocator:C:\some\folder
//
// Four times a second it writes <folder>/locator-<process id>.txt anew (whole,
// through a rename, so that a reader never sees half a file): a line for every
// visible top-level window and every visible named control in it, and for the
// items of its menus, each
//
//   <window>/<name> TAB <class> TAB <x> TAB <y> TAB <width> TAB <height> TAB <text>
//
// with the window's own line named <window> alone and carrying its title. The
// position is on the screen, in the window system's pixels; <window> is the
// top level's object name, else its class's name without namespaces; <text>
// is what a label, a button, a line edit, a list box or a menu item shows,
// with tabs and line breaks as blanks. It changes nothing in the program.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

QString Clean(QString text) {
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

QString ClassName(const QObject* object) {
    const QString name = QString::fromLatin1(object->metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

QString TextOf(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
        return box->currentText();
    if (widget->isWindow())
        return widget->windowTitle();
    return {};
}

// Qt's device-independent pixels on the screen, as the window system counts them.
QRect OnScreen(const QWidget* widget, const QRect& local) {
    const qreal ratio = widget->devicePixelRatioF();
    const QPoint topLeft = widget->mapToGlobal(local.topLeft());
    return {qRound(topLeft.x() * ratio), qRound(topLeft.y() * ratio), qRound(local.width() * ratio),
            qRound(local.height() * ratio)};
}

class Locator : public QObject {
public:
    explicit Locator(const QString& folder)
        : file_(QDir(folder).filePath(
              QStringLiteral("locator-%1.txt").arg(QCoreApplication::applicationPid()))) {
        timer_.setInterval(250);
        connect(&timer_, &QTimer::timeout, this, &Locator::write);
        timer_.start();
    }

private:
    void line(QStringList& out, const QString& path, const QObject* object, const QRect& r,
              const QString& text) {
        out << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7")
                   .arg(path, ClassName(object))
                   .arg(r.x())
                   .arg(r.y())
                   .arg(r.width())
                   .arg(r.height())
                   .arg(Clean(text));
    }

    void actions(QStringList& out, const QString& window, const QWidget* holder,
                 const QList<QAction*>& list, bool inBar) {
        for (QAction* action : list) {
            if (!action->isVisible() || action->isSeparator())
                continue;
            // A menu's title in a menu bar is named after the menu.
            QString name = action->objectName();
            if (name.isEmpty() && action->menu())
                name = action->menu()->objectName();
            if (name.isEmpty())
                continue;
            const QRect r = inBar ? static_cast<const QMenuBar*>(holder)->actionGeometry(action)
                                  : static_cast<const QMenu*>(holder)->actionGeometry(action);
            if (r.isEmpty())
                continue;
            line(out, window + QLatin1Char('/') + name, action, OnScreen(holder, r),
                 action->text());
        }
    }

    void write() {
        QStringList out;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            const QString window = top->objectName().isEmpty() ? ClassName(top) : top->objectName();
            line(out, window, top, OnScreen(top, top->rect()), top->windowTitle());
            if (auto* menu = qobject_cast<QMenu*>(top))
                actions(out, window, menu, menu->actions(), false);
            for (QWidget* child : top->findChildren<QWidget*>()) {
                if (child->objectName().isEmpty() ||
                    child->objectName().startsWith(QLatin1String("qt_")) ||
                    !child->isVisibleTo(top) || child->isWindow())
                    continue;
                line(out, window + QLatin1Char('/') + child->objectName(), child,
                     OnScreen(child, child->rect()), TextOf(child));
                if (auto* bar = qobject_cast<QMenuBar*>(child))
                    actions(out, window, bar, bar->actions(), true);
            }
        }
        QSaveFile save(file_);
        if (!save.open(QIODevice::WriteOnly)) // lines end in LF on every system
            return;
        save.write(out.join(QLatin1Char('\n')).toUtf8() + '\n');
        save.commit();
    }

    QString file_;
    QTimer timer_;
};

} // namespace

class LocatorPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "locator.json")

public:
    QObject* create(const QString& key, const QString& folder) override {
        if (key.compare(QLatin1String("zentarolocator"), Qt::CaseInsensitive) != 0 ||
            folder.isEmpty())
            return nullptr;
        return new Locator(folder);
    }
};

#include "locator.moc"
