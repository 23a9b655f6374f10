/*
 * Covers its parent with a tinted sheet and a centred frame holding an icon and a prompt. It
 * follows the parent's size through an event filter, and everything drawn is computed from the
 * current size at each paint.
 */
#include "screens/chat/drop_overlay.h"

#include "l10n/l10n.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QPainter>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

DropOverlay::DropOverlay(QWidget *covered) : QWidget(covered) {
    setObjectName(QStringLiteral("drop-overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(l10n::tr(locale(), QStringLiteral("drop_files")));
    // Takes the present size at once, since the filter only reacts to later resizes.
    setGeometry(covered->rect());
    covered->installEventFilter(this);
    // Puts the cover above the siblings that already exist.
    raise();
}

bool DropOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is only observed; answering true would keep the parent from handling its own
    // resize.
    return false;
}

void DropOverlay::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor cover = theme.color(ColorRole::surface);
    cover.setAlphaF(0.94);
    painter.fillRect(rect(), cover);

    const QColor primary = theme.color(ColorRole::primary);
    const QFont font = theme.font(TextStyle::titleMedium);
    const QString text = l10n::tr(locale(), QStringLiteral("drop_files"));
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(text);
    // The frame fits the text plus 64 px, is at least 280 wide, and leaves 24 px free on each
    // side: a text of 300 gives 364, but in a widget 320 wide only 272.
    const QSizeF frameSize(std::min<qreal>(width() - 48, std::max(280, textWidth + 64)), std::min<qreal>(height() - 48, 200));
    QRectF frame(QPointF(), frameSize);
    frame.moveCenter(QRectF(rect()).center());
    QPen outline(primary, 2, Qt::DashLine);
    painter.setPen(outline);
    QColor tint = primary;
    tint.setAlphaF(0.08);
    painter.setBrush(tint);
    painter.drawRoundedRect(frame, 24, 24);

    // In a frame 200 high the icon spans 44 to 108 from the top and the text starts at 116.
    const QRectF iconBox(frame.center().x() - 32, frame.center().y() - 56, 64, 64);
    toolkit::paintIcon(painter, iconBox, QStringLiteral("upload_file"), primary);
    painter.setFont(font);
    painter.setPen(theme.color(ColorRole::onSurface));
    const QRectF textBox(frame.left() + 16, iconBox.bottom() + 8, frame.width() - 32, metrics.height() * 2);
    painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}
