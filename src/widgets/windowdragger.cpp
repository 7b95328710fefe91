/*
 * Moves the window by the pointer's travel on screen: a press on a grip records the pointer, each
 * move shifts the window by the distance since the previous step, and a release stops the drag.
 */
#include "widgets/windowdragger.h"

#include <QMouseEvent>
#include <QWidget>

namespace zentaro::widgets {

WindowDragger::WindowDragger(QWidget* window) : QObject(window), window_(window) {}

void WindowDragger::addGrips(std::initializer_list<QWidget*> grips) {
    for (QWidget* grip : grips)
        grip->installEventFilter(this);
}

bool WindowDragger::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton)
            return false;
        dragging_ = true;
        from_ = mouse->globalPosition().toPoint();
        return true;
    }
    case QEvent::MouseMove: {
        if (!dragging_)
            return false;
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // Global positions keep each step true while the grip moves with the window; a pointer
        // going from (100, 100) to (130, 120) moves the window by (30, 20).
        window_->move(window_->pos() + at - from_);
        from_ = at;
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Every release is consumed, even one that ends no drag.
        dragging_ = false;
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace zentaro::widgets
