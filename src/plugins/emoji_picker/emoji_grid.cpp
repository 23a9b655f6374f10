/*
 * Shows emoji in a scrolling grid of square cells painted straight onto the viewport, with no
 * widget per cell. The cell size follows from the viewport's width; cellRect turns an index into a
 * place and cellAt does the reverse, both shifted by the scroll bar. Mouse and keys move one
 * current index and emit chosen or variantsRequested with it. That index is -1 while there are no
 * cells.
 */
#include "emoji_grid.h"

#include "emoji_grid_accessible.h"

#include "toolkit/emoji_glyphs.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

// At least one column is kept, since the column count is a divisor in the layout.
EmojiGrid::EmojiGrid(int columns, int emojiSize, QWidget *parent)
    : QAbstractScrollArea(parent), _columns(std::max(1, columns)), _emojiSize(emojiSize) {
    // The static's initialiser runs once per process, so the factory is installed a single time
    // however many grids are made.
    static const bool accessible = [] {
        QAccessible::installFactory(&EmojiGridAccessible::factory);
        return true;
    }();
    Q_UNUSED(accessible);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
}

void EmojiGrid::setColours(const QColor &background, const QColor &highlight) {
    _background = background;
    _highlight = highlight;
    viewport()->update();
}

void EmojiGrid::setCells(QList<Cell> cells) {
    _cells = std::move(cells);
    // The old indexes mean nothing in the new list, so both start afresh.
    _current = _cells.isEmpty() ? -1 : 0;
    _hovered = -1;
    syncScrollBar();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

// Kept fractional so that the columns fill the width: 350 pixels in 8 columns give 43.75 each.
qreal EmojiGrid::cellSize() const { return qreal(viewport()->width()) / _columns; }

QRect EmojiGrid::cellRect(int index) const {
    if (index < 0 || index >= _cells.size())
        return {};
    const qreal size = cellSize();
    const qreal left = (index % _columns) * size;
    const qreal top = (index / _columns) * size - verticalScrollBar()->value();
    return QRectF(left, top, size, size).toAlignedRect();
}

int EmojiGrid::cellAt(const QPoint &point) const {
    const qreal size = cellSize();
    if (size <= 0 || point.x() < 0 || point.x() >= viewport()->width())
        return -1;
    // Blank space after the last cell gives -1. The test of y below is needed because int() turns
    // small negative values into row 0.
    const int row = int((point.y() + verticalScrollBar()->value()) / size);
    const int index = row * _columns + int(point.x() / size);
    return point.y() >= 0 && index < _cells.size() ? index : -1;
}

void EmojiGrid::scrollTo(int offset) { verticalScrollBar()->setValue(offset); }

void EmojiGrid::syncScrollBar() {
    const qreal size = cellSize();
    // Rounds up: 17 cells in 8 columns make (17 + 7) / 8 = 3 rows.
    const int rows = int((_cells.size() + _columns - 1) / _columns);
    verticalScrollBar()->setRange(0, std::max(0, qCeil(rows * size) - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(qRound(size));
}

void EmojiGrid::setCurrent(int index) {
    if (index < 0 || index >= _cells.size())
        return;
    _current = index;
    showCell(index);
    viewport()->update();
    if (hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
}

// Scrolls no further than needed. With a viewport 300 high and a cell's bottom at 320, the bar
// moves by 21 and the bottom lands on 299.
void EmojiGrid::showCell(int index) {
    const QRect rect = cellRect(index);
    if (rect.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.top());
    else if (rect.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.bottom() - viewport()->height() + 1);
}

void EmojiGrid::paintEvent(QPaintEvent *event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), _background);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal size = cellSize();
    if (size <= 0 || _cells.isEmpty())
        return;
    // Two extra rows cover those cut at top and bottom. Scrolled to 100, with cells of 40 in 8
    // columns and a height of 300, it paints 16 to 87 if there are that many.
    const int first = std::max(0, int(verticalScrollBar()->value() / size) * _columns);
    const int last = std::min(int(_cells.size()), first + (int(viewport()->height() / size) + 2) * _columns);
    for (int index = first; index < last; ++index) {
        const QRectF box = cellRect(index);
        // The hovered cell gets a tint; the current one gets a ring as well while the grid has the
        // focus.
        if (index == _hovered || (index == _current && hasFocus())) {
            painter.setPen(index == _current && hasFocus() ? QPen(_highlight, 2) : Qt::NoPen);
            QColor fill = _highlight;
            fill.setAlphaF(0.12);
            painter.setBrush(fill);
            painter.drawEllipse(box.adjusted(2, 2, -2, -2));
        }
        toolkit::emoji_glyphs::drawCentred(painter, box, _cells[index].emoji, _emojiSize);
    }
}

void EmojiGrid::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    syncScrollBar();
}

// The cells are painted from the scroll value, so a repaint replaces the usual shift of pixels.
void EmojiGrid::scrollContentsBy(int, int) { viewport()->update(); }

void EmojiGrid::mouseMoveEvent(QMouseEvent *event) {
    const int hovered = cellAt(event->position().toPoint());
    if (hovered != _hovered) {
        _hovered = hovered;
        viewport()->update();
    }
}

void EmojiGrid::leaveEvent(QEvent *) {
    _hovered = -1;
    viewport()->update();
}

void EmojiGrid::mouseReleaseEvent(QMouseEvent *event) {
    const int index = cellAt(event->position().toPoint());
    if (index < 0 || event->button() != Qt::LeftButton)
        return;
    _current = index;
    Q_EMIT chosen(index);
}

void EmojiGrid::contextMenuEvent(QContextMenuEvent *event) {
    // A menu opened from the keyboard has no pointer to go by, so it uses the current cell.
    const int index = event->reason() == QContextMenuEvent::Mouse ? cellAt(event->pos()) : _current;
    if (index >= 0 && _cells[index].hasVariants) {
        _current = index;
        Q_EMIT variantsRequested(index);
    }
}

void EmojiGrid::keyPressEvent(QKeyEvent *event) {
    if (_cells.isEmpty())
        return QAbstractScrollArea::keyPressEvent(event);
    const int rowsInView = std::max(1, int(viewport()->height() / std::max<qreal>(1, cellSize())));
    const int count = int(_cells.size());
    switch (event->key()) {
    case Qt::Key_Left: return setCurrent(std::max(0, _current - 1));
    case Qt::Key_Right: return setCurrent(std::min(count - 1, _current + 1));
    case Qt::Key_Up: return setCurrent(_current >= _columns ? _current - _columns : _current);
    case Qt::Key_Down: return setCurrent(_current + _columns < count ? _current + _columns : _current);
    // Stops in the top row of the same column: from 19 in 8 columns the floor is 3.
    case Qt::Key_PageUp: return setCurrent(std::max(_current % _columns, _current - rowsInView * _columns));
    case Qt::Key_PageDown: {
        int below = _current + rowsInView * _columns;
        // Overshoot is taken back a row at a time to keep the column: with 20 cells in 8 columns,
        // 5 plus 3 rows is 29, then 21, then 13.
        while (below >= count)
            below -= _columns;
        return setCurrent(std::max(_current, below));
    }
    case Qt::Key_Home: return setCurrent(0);
    case Qt::Key_End: return setCurrent(count - 1);
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: Q_EMIT chosen(_current); return;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
}

// The current cell's ring depends on the focus, so gaining it needs a repaint.
void EmojiGrid::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void EmojiGrid::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
