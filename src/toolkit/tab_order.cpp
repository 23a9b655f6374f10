#include "toolkit/tab_order.h"

#include <QWidget>

namespace toolkit {

namespace {

bool takesTab(const QWidget *widget) { return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; }

// A part's focusable controls (the part itself, or those inside it) in the order Tab reaches them now.
QList<QWidget *> controlsOf(QWidget *part) {
    if (takesTab(part) && !part->focusProxy())
        return {part};
    QList<QWidget *> controls;
    for (QWidget *next = part->nextInFocusChain(); next && next != part; next = next->nextInFocusChain())
        if (part->isAncestorOf(next) && takesTab(next) && !next->focusProxy() && !controls.contains(next))
            controls.append(next);
    return controls;
}

} // namespace

void orderTabs(const QList<QWidget *> &parts) {
    QWidget *previous = nullptr;
    for (QWidget *part : parts) {
        if (!part)
            continue;
        for (QWidget *control : controlsOf(part)) {
            if (previous)
                QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

} // namespace toolkit
