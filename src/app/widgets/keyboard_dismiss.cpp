/*
 * Takes the focus from a text field inside this wrapper when the mouse is pressed elsewhere in it,
 * using an event filter on the whole application.
 */
#include "widgets/keyboard_dismiss.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

bool isTextField(const QWidget *widget) {
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

} // namespace

KeyboardDismiss::KeyboardDismiss(QWidget *child, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // The filter sits on the application because a press is delivered to the widget under the
    // pointer, and this wrapper may not see it.
    qApp->installEventFilter(this);
}

bool KeyboardDismiss::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    QWidget *focused = QApplication::focusWidget();
    if (!target || !focused || !isTextField(focused) || !isAncestorOf(focused))
        return false;
    // Presses inside the field (or its own parts) and on another field keep the usual handling.
    if (target == focused || focused->isAncestorOf(target) || isTextField(target) || !isAncestorOf(target))
        return false;
    // Such a target takes the focus by itself on the press.
    if (target->focusPolicy() & Qt::ClickFocus)
        return false;
    focused->clearFocus();
    // False lets the press go on to its target, so one click both dismisses and acts.
    return false;
}
