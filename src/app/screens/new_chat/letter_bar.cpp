/*
 * Paints the alphabet in equal slots down a narrow column and turns the pointer's height into a
 * symbol for the callback. Press and move share one path, which remembers the last index reported,
 * so a drag inside one slot calls back once. The release clears that memory.
 */
#include "screens/new_chat/letter_bar.h"

#include "screens/new_chat/new_chat_lines.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

LetterBar::LetterBar(std::function<void(const QString &)> onSymbol, QWidget *parent)
    : QWidget(parent), _onSymbol(std::move(onSymbol)) {
    setObjectName(QStringLiteral("new-chat-letters"));
    setFixedWidth(16);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void LetterBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QString alphabet = newChatAlphabet();
    const qreal slot = qreal(height()) / newChatLetterCount;
    // Not scaled by the user's text size: the bar's height fixes it.
    QFont font = QApplication::font();
    // At a height of 405 a slot is 15 px and 0.8 of it, 12, is capped at 11; at 270 the font is 8
    // px. The lower bound keeps the size valid on a very low bar.
    font.setPixelSize(std::max(1, int(std::min(slot * 0.8, 11.0))));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(toolkit::Theme::current().color(toolkit::ColorRole::primary));
    for (int at = 0; at < newChatLetterCount; ++at)
        painter.drawText(QRectF(0, at * slot, width(), slot), Qt::AlignCenter, QString(alphabet[at]));
}

void LetterBar::touch(qreal y) {
    // A drag keeps sending moves beyond the bar's ends; the index is clamped, so they count as the
    // first or last symbol.
    const int index = newChatLetterIndex(y, height());
    if (_reported == index)
        return;
    _reported = index;
    _onSymbol(QString(newChatAlphabet()[index]));
}

void LetterBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        touch(event->position().y());
    event->accept();
}

void LetterBar::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() & Qt::LeftButton)
        touch(event->position().y());
    event->accept();
}

void LetterBar::mouseReleaseEvent(QMouseEvent *event) {
    _reported.reset();
    event->accept();
}
