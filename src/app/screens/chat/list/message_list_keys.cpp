// The message list's keyboard: a current message and, on it, a current item.
#include "screens/chat/list/message_list_view.h"

#include "screens/chat/list/message_list_accessible.h"
#include "screens/chat/list/message_row.h"
#include "toolkit/focus_ring.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// How far the arrow keys move a voice message.
constexpr qint64 voiceKeyStepMs = 5000;

} // namespace

qsizetype MessageListView::rowOfKey(const QString &key) const {
    if (key.isEmpty())
        return -1;
    for (qsizetype row = 0; row < _rows.size(); ++row)
        if (_rows[row].key == key)
            return row;
    return -1;
}

void MessageListView::setCurrent(qsizetype row, int item, bool bringIntoView) {
    if (row >= _rows.size())
        loadOlder(row + 1 - _rows.size());
    if (row < 0 || row >= _rows.size())
        return;
    const QList<ChatRowItem> items = pieceOf(row).items();
    _currentKey = _rows[row].key;
    _currentItem = std::clamp(item, -1, int(items.size()) - 1);
    if (bringIntoView)
        reveal(row, _currentItem >= 0 ? items[_currentItem].rect : QRect());
    viewport()->update();
    announceCurrent();
}

void MessageListView::reveal(qsizetype row, const QRect &part) {
    // Distances from the content's bottom edge, as the offset counts them; the rows at the ends take the
    // padding beyond them along.
    const bool whole = part.isNull();
    const qint64 top = whole && row == rowCount() - 1 ? _stack.contentHeight() : _stack.topOf(row) - (whole ? 0 : part.top());
    const qint64 bottom = whole ? (row == 0 ? 0 : _stack.bottomOf(row)) : _stack.topOf(row) - part.bottom() - 1;
    qint64 offset = _offset;
    if (bottom < offset)
        offset = bottom;
    // A part taller than the view shows its top.
    if (top > offset + viewport()->height())
        offset = top - viewport()->height();
    if (offset == _offset)
        return;
    if (_scroll)
        _scroll->stop();
    setOffset(offset);
}

void MessageListView::announceCurrent() {
    if (!hasFocus() || !QAccessible::isActive())
        return;
    auto *list = dynamic_cast<MessageListAccessible *>(QAccessible::queryAccessibleInterface(this));
    if (QAccessibleInterface *current = list ? list->focusChild() : nullptr) {
        QAccessibleEvent event(current, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void MessageListView::focusItem(const QString &rowKey, int item) {
    const qsizetype row = rowOfKey(rowKey);
    if (row < 0)
        return;
    setFocus(Qt::OtherFocusReason);
    setCurrent(row, item);
}

void MessageListView::activateItem(const QString &rowKey, int item) {
    const qsizetype row = rowOfKey(rowKey);
    if (row < 0)
        return;
    const QList<ChatRowItem> items = pieceOf(row).items();
    if (item >= 0 && item < items.size())
        act(row, items[item].hit);
}

void MessageListView::showRowMenu(const QString &rowKey) { showMenu(rowOfKey(rowKey)); }

void MessageListView::activate(qsizetype row, int item) {
    activateItem(_rows[row].key, item);
    // Acting may move the item (read more unfolds the text above its control): it stays in view.
    if (const qsizetype moved = currentRow(); moved >= 0)
        setCurrent(moved, _currentItem);
}

bool MessageListView::seekVoiceByKey(qsizetype row, qint64 stepMs) {
    if (row < 0 || _currentItem < 0)
        return false;
    const QList<ChatRowItem> items = pieceOf(row).items();
    if (_currentItem >= items.size() || items[_currentItem].hit.action != QLatin1String("voice-seek"))
        return false;
    const qint64 at = items[_currentItem].hit.value.toLongLong();
    act(row, {QStringLiteral("voice-seek"), QString::number(std::max<qint64>(0, at + stepMs))});
    return true;
}

void MessageListView::keyPressEvent(QKeyEvent *event) {
    const qsizetype row = currentRow();
    // Without a current message, the keys start from the newest one in view.
    const qsizetype from = row >= 0 ? row : _stack.rowAt(_offset);
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrent(row >= 0 ? row + 1 : from, -1);
        break;
    case Qt::Key_Down:
        setCurrent(row >= 0 ? std::max<qsizetype>(0, row - 1) : from, -1);
        break;
    case Qt::Key_Home:
        setCurrent(rowCount() - 1, -1);
        break;
    case Qt::Key_End:
        setCurrent(0, -1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (row < 0)
            setCurrent(from, -1);
        else if (_currentItem < 0)
            setCurrent(row, 0);
        else
            activate(row, _currentItem);
        break;
    case Qt::Key_Escape:
        if (row < 0 || _currentItem < 0) {
            event->ignore();
            return;
        }
        setCurrent(row, -1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // On a voice message's wave the arrows seek by 5 s.
        if (!seekVoiceByKey(row, event->key() == Qt::Key_Right ? voiceKeyStepMs : -voiceKeyStepMs)) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        break;
    case Qt::Key_F10:
        if (!(event->modifiers() & Qt::ShiftModifier)) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        showMenu(row);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool MessageListView::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab go through the current message's items before they leave the list.
    const qsizetype row = currentRow();
    if (hasFocus() && row >= 0) {
        const int item = _currentItem + (next ? 1 : -1);
        if (item >= -1 && item < pieceOf(row).items().size()) {
            setCurrent(row, item);
            return true;
        }
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void MessageListView::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    // The newest message in view; the list does not scroll under a click that gave it the focus.
    if (currentRow() < 0 && !_rows.isEmpty())
        setCurrent(_stack.rowAt(_offset), -1, event->reason() != Qt::MouseFocusReason);
    else
        announceCurrent();
    viewport()->update();
}

void MessageListView::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void MessageListView::paintFocus(QPainter &painter) {
    const qsizetype row = currentRow();
    if (!hasFocus() || row < 0)
        return;
    const QRect rect = rowRect(row);
    QRect ring = rect.adjusted(3, 1, -3, -1);
    if (_currentItem >= 0) {
        const QList<ChatRowItem> items = pieceOf(row).items();
        if (_currentItem < items.size())
            ring = items[_currentItem].rect.translated(rect.topLeft()).adjusted(-3, -2, 3, 2);
    }
    QPainterPath outline;
    outline.addRoundedRect(QRectF(ring), 8, 8);
    toolkit::paintFocusRing(painter, *this, outline);
}
