/*
 * Refuses pasted or dropped data that is null or lists no formats, and leaves any other data to
 * QPlainTextEdit's own checks and insertion.
 */
#include "widgets/plaintextbox.h"

#include <QMimeData>

namespace zentaro::widgets {

namespace {
bool Pastable(const QMimeData* source) {
    return source != nullptr && !source->formats().isEmpty();
}
} // namespace

PlainTextBox::PlainTextBox(QWidget* parent) : QPlainTextEdit(parent) {}

bool PlainTextBox::canInsertFromMimeData(const QMimeData* source) const {
    return Pastable(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void PlainTextBox::insertFromMimeData(const QMimeData* source) {
    // Refused data is dropped silently, so such a paste does nothing.
    if (Pastable(source))
        QPlainTextEdit::insertFromMimeData(source);
}

} // namespace zentaro::widgets
