#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QString>

// A painted, scrolling grid of emoji in square cells, the given number to a
// row. The pointer or the arrow keys pick a cell; a click, Enter or Space
// chooses it; a right click or the menu key asks for its skin tones.
class EmojiGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Cell {
        QString emoji;
        QString name;  // what a screen reader says
        bool hasVariants = false;
    };

    EmojiGrid(int columns, int emojiSize, QWidget *parent = nullptr);

    void setColours(const QColor &background, const QColor &highlight);
    // Shows these cells from the top.
    void setCells(QList<Cell> cells);
    const QList<Cell> &cells() const { return _cells; }
    int columns() const { return _columns; }
    // The cell under the keyboard, or -1 when there are none.
    int current() const { return _current; }
    void setCurrent(int index);
    // Where a cell is, in viewport coordinates.
    QRect cellRect(int index) const;
    int cellAt(const QPoint &point) const;
    // Scrolls the view to a distance from the top, in pixels.
    void scrollTo(int offset);

Q_SIGNALS:
    void chosen(int index);
    void variantsRequested(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    qreal cellSize() const;
    void syncScrollBar();
    void showCell(int index);

    const int _columns;
    const int _emojiSize;
    QColor _background;
    QColor _highlight;
    QList<Cell> _cells;
    int _current = -1;
    int _hovered = -1;
};
