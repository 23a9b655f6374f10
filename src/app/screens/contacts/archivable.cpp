/*
 * Wraps a row so that it can be archived or unarchived by a left drag or from a menu. A drag
 * shifts the content and uncovers a coloured strip painted behind it; releasing far enough calls
 * `_onToggle`. Holding still or a context menu event opens a one-item menu that ends in the same
 * callback. `_archived` only selects the label and icon here.
 */
#include "screens/contacts/archivable.h"

#include "api/detached.h"
#include "screens/home/chat_text.h"
#include "state/app_state_logging.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/common.h"

#include <QContextMenuEvent>

#include <algorithm>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Archivable::Archivable(QWidget *content, bool archived, std::function<void()> onToggle, QWidget *parent)
    : QWidget(parent), _content(content), _archived(archived), _onToggle(std::move(onToggle)) {
    content->setParent(this);
    // The strip is painted by this widget beneath its child. Without a filled background it would
    // show through the content during a drag.
    content->setAutoFillBackground(true);
    _hold = new QTimer(this);
    _hold->setSingleShot(true);
    _hold->setInterval(500);
    connect(_hold, &QTimer::timeout, this, [this] {
        if (_pressedAt) {
            const QPoint at = *_pressedAt;
            // Forgetting the press makes later moves do nothing, so the row can't be dragged once
            // the hold has opened the menu.
            _pressedAt.reset();
            runDetached(offerMenu(at), lcState(), "archive menu: ");
        }
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The keyboard reaches the menu through the focus.
    setFocusPolicy(Qt::StrongFocus);
}

QString Archivable::label() const {
    return trIn(this, _archived ? QStringLiteral("unarchive_request") : QStringLiteral("archive_request"));
}

QString Archivable::icon() const { return _archived ? QStringLiteral("unarchive") : QStringLiteral("archive"); }

QSize Archivable::sizeHint() const { return _content->sizeHint(); }
QSize Archivable::minimumSizeHint() const { return _content->minimumSizeHint(); }
int Archivable::heightForWidth(int width) const {
    return _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
}

void Archivable::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // No layout places the content, so it is sized here; keeping `_offset` preserves a drag during
    // a resize.
    _content->setGeometry(-_offset, 0, width(), height());
}

void Archivable::setOffset(int offset) {
    // A rightward drag gives a negative offset and is held at 0; in a row 400 px wide, a drag of
    // 500 stops at 400.
    _offset = std::clamp(offset, 0, width());
    _content->move(-_offset, 0);
    update();
}

void Archivable::paintEvent(QPaintEvent *) {
    if (_offset <= 0)
        return;
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.fillRect(rect(), theme.color(ColorRole::secondaryContainer));
    const QColor ink = theme.color(ColorRole::onSecondaryContainer);
    painter.setFont(theme.font(TextStyle::labelLarge));
    painter.setPen(ink);
    const int textWidth = painter.fontMetrics().horizontalAdvance(label());
    // With a width of 400 and a label of 80, the text starts at 300 and the icon spans 268 to 292.
    const QRect textBox(width() - 20 - textWidth, 0, textWidth, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignRight, label());
    toolkit::paintIcon(painter, QRectF(textBox.left() - 32, (height() - 24) / 2.0, 24, 24), icon(), ink);
}

void Archivable::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _pressedAt = event->position().toPoint();
    _hold->start();
}

void Archivable::mouseMoveEvent(QMouseEvent *event) {
    if (!_pressedAt)
        return;
    // Leftward is positive: a press at 300 moved to 240 gives 60. More than 8 px either way
    // cancels the hold for the rest of this press.
    const int dragged = _pressedAt->x() - event->position().toPoint().x();
    if (std::abs(dragged) > 8)
        _hold->stop();
    setOffset(dragged);
}

void Archivable::mouseReleaseEvent(QMouseEvent *event) {
    _hold->stop();
    // Measured before `setOffset(0)` erases the distance.
    const bool far = _offset >= width() * threshold;
    _pressedAt.reset();
    setOffset(0);
    if (far && _onToggle)
        _onToggle();
    event->accept();
}

void Archivable::contextMenuEvent(QContextMenuEvent *event) {
    event->accept();
    runDetached(offerMenu(event->pos()), lcState(), "archive menu: ");
}

// The position is taken by value because the event is gone once the coroutine suspends. The row
// may also go while the menu is open, so `guard` is tested before `_onToggle` is read. With a
// single item, any choice means toggle and its value isn't needed.
QCoro::Task<> Archivable::offerMenu(QPoint at) {
    QPointer<Archivable> guard(this);
    QWidget *item = iconMenuItem(this, QStringLiteral("archive"), icon(), label());
    item->setObjectName(QStringLiteral("menu-archive"));
    const QList<QWidget *> items{item};
    const std::optional<QVariant> chosen = co_await showMenu(this, at, items);
    if (chosen && guard && _onToggle)
        _onToggle();
}
