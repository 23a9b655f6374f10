/*
 * Keeps pages in a stacked widget, with the newest one shown. A coroutine awaiting push() resumes
 * when its page is destroyed, not when it leaves the stack: pop() only schedules the deletion, so
 * the caller continues on a later turn of the event loop.
 */
#include "widgets/settings_stack.h"

#include "widgets/settings_page.h"

#include <QCoroSignal>
#include <QKeyEvent>
#include <QPointer>

SettingsStack::SettingsStack(QWidget *root, QWidget *parent) : QStackedWidget(parent) { addWidget(root); }

SettingsStack *SettingsStack::nearest(QWidget *context) {
    for (QWidget *widget = context; widget; widget = widget->parentWidget())
        if (auto *stack = qobject_cast<SettingsStack *>(widget))
            return stack;
    return nullptr;
}

QCoro::Task<> SettingsStack::push(QWidget *page) {
    if (auto *scaffold = qobject_cast<SettingsScaffold *>(page))
        scaffold->showBack([this] { pop(); });
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
    // Popping deletes the page, and so does the stack going away.
    SettingsPageWatch watch(page);
    co_await qCoro(&watch, &SettingsPageWatch::gone);
}

bool SettingsStack::pop() {
    if (count() < 2)
        return false;
    QWidget *top = widget(count() - 1);
    removeWidget(top);
    setCurrentIndex(count() - 1);
    // Deleted later because pop() can run from the page's own back arrow or from a key event that
    // began in the page.
    top->deleteLater();
    return true;
}

void SettingsStack::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && pop())
        return;
    // On the root page pop() answers false, so Escape goes on to the default handling.
    QStackedWidget::keyPressEvent(event);
}

SettingsPageWatch::SettingsPageWatch(QObject *page) {
    connect(page, &QObject::destroyed, this, &SettingsPageWatch::gone);
}
