/*
 * Paints a small sample conversation with its own widgets inside a frame of fixed height. The
 * constructor builds the lasting part, the card, the surface and its layout, and leaves the
 * content to setScale, which builds a new column of chip and bubbles, wraps it in the text scale
 * and the backdrop, and swaps it for the former one. A bubble measures and paints through the same
 * layoutFor, so the height it asks of the layout matches what it draws. Colours are read from the
 * current theme at each paint.
 */
#include "screens/settings/chats/chat_preview.h"

#include "l10n/l10n.h"
#include "screens/chat/chat_look.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/settings_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

constexpr int kPreviewHeight = 300;
constexpr int kBubbleMaxWidth = 300;
constexpr int kTextSize = 15;
constexpr int kTimeSize = 11;
constexpr QMargins kBubblePadding{12, 8, 12, 6};

// Relative luminance, from 0 for black to 1 for white. The channels are made linear first, because
// the three weights apply to linear light and not to sRGB values.
double luminanceOf(const QColor &color) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The time's ink: 70 % of the text's over the bubble, or as much more as
// keeps it readable (4.5:1) on a bubble where 70 % does not.
QColor fadedInk(const QColor &ink, const QColor &bubble) {
    // Raises the share of ink in steps of 5 %, from 70 % up, and takes the first mix that passes.
    // When none does, the plain ink is returned, even if its own contrast is below 4.5.
    for (double alpha = 0.7; alpha < 1.0; alpha += 0.05) {
        const QColor mixed = QColor::fromRgbF(ink.redF() * alpha + bubble.redF() * (1 - alpha),
                                              ink.greenF() * alpha + bubble.greenF() * (1 - alpha),
                                              ink.blueF() * alpha + bubble.blueF() * (1 - alpha));
        const double lighter = std::max(luminanceOf(mixed), luminanceOf(bubble));
        const double darker = std::min(luminanceOf(mixed), luminanceOf(bubble));
        // Adding 0.05 to both sides keeps the division defined on black: white on black gives 1.05
        // / 0.05 = 21.
        if ((lighter + 0.05) / (darker + 0.05) >= 4.5)
            return mixed;
    }
    return ink;
}

// A message bubble of the preview: the other side's on the left, the user's
// on the right; the time below the text, at the end.
class PreviewBubble : public QWidget {
public:
    PreviewBubble(const QString &text, const QString &time, bool mine) : _text(text), _time(time), _mine(mine) {
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The text wraps, so the height depends on the width. Without this override the layout would
    // not ask heightForWidth and would use the height of the size hint, which is measured at 300
    // wide.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layoutFor(width).height(); }
    QSize sizeHint() const override { return {kBubbleMaxWidth, heightForWidth(kBubbleMaxWidth)}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        const QRect bubble = layoutFor(width());
        // The widget may be wider than its bubble, so the side is chosen while painting: in a
        // widget 400 wide, a bubble of 200 starts at 200 for the user and at 0 for the other side.
        const int x = _mine ? width() - bubble.width() : 0;
        const QRectF box(x, 0, bubble.width(), bubble.height());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(_mine ? ColorRole::primaryContainer : ColorRole::surfaceContainerHigh));
        painter.drawPath(shape(box));
        const QColor ink = theme.color(_mine ? ColorRole::onPrimaryContainer : ColorRole::onSurface);
        painter.setPen(ink);
        painter.setFont(textFont());
        // Text and time share this rectangle, one from the top and the other from the bottom. They
        // do not overlap because layoutFor adds up both heights.
        const QRectF inner = box.marginsRemoved(kBubblePadding);
        painter.drawText(inner, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _text);
        painter.setPen(fadedInk(ink, theme.color(_mine ? ColorRole::primaryContainer : ColorRole::surfaceContainerHigh)));
        painter.setFont(timeFont());
        painter.drawText(inner, Qt::AlignRight | Qt::AlignBottom, _time);
    }

private:
    QFont textFont() const { return chatFont(this, font(), kTextSize); }
    QFont timeFont() const { return chatFont(this, font(), kTimeSize); }

    // The bubble's size at most `width` wide.
    QRect layoutFor(int width) const {
        // The space left for text after the padding: at a width of 400 the limit of 300 applies,
        // and 300 - 12 - 12 leaves 276.
        const int room = std::min(width, kBubbleMaxWidth) - kBubblePadding.left() - kBubblePadding.right();
        const QFontMetrics text(textFont());
        const QFontMetrics time(timeFont());
        // The lower bound of 1 keeps the wrapping rectangle valid when the widget is narrower than
        // the padding; the height of 10000 is just ample room for the text to grow down.
        const QRect body = text.boundingRect(QRect(0, 0, std::max(room, 1), 10000), Qt::TextWordWrap, _text);
        // The wider of text and time decides, up to the room there is. A text 20 wide over a time
        // 30 wide gives 30, and with the padding a bubble of 54.
        const int inner = std::min(room, std::max(body.width(), time.horizontalAdvance(_time)));
        return {0, 0, inner + kBubblePadding.left() + kBubblePadding.right(),
                body.height() + time.height() + kBubblePadding.top() + kBubblePadding.bottom()};
    }

    // All corners round by 16 but the top one on the sender's side, by 4.
    QPainterPath shape(const QRectF &box) const {
        const qreal big = 16;
        const qreal small = 4;
        const qreal topLeft = _mine ? big : small;
        const qreal topRight = _mine ? small : big;
        QPainterPath path;
        // Runs clockwise from the top edge. Each quadTo takes the square corner as its control
        // point, which bends the line between the two neighbouring edges into a round corner.
        path.moveTo(box.left() + topLeft, box.top());
        path.lineTo(box.right() - topRight, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + topRight));
        path.lineTo(box.right(), box.bottom() - big);
        path.quadTo(box.bottomRight(), QPointF(box.right() - big, box.bottom()));
        path.lineTo(box.left() + big, box.bottom());
        path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - big));
        path.lineTo(box.left(), box.top() + topLeft);
        path.quadTo(box.topLeft(), QPointF(box.left() + topLeft, box.top()));
        return path;
    }

    QString _text;
    QString _time;
    bool _mine;
};

// The chip of today's date over the messages.
class PreviewDayChip : public QWidget {
public:
    explicit PreviewDayChip(const QString &text) : _text(text) {
        setAccessibleName(text);
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The font has to be set before the metrics are read from the painter, or the chip would
        // be sized for another font than the one it is drawn in.
        painter.setFont(chatFont(this, font(), 12));
        const int width = painter.fontMetrics().horizontalAdvance(_text) + 24;
        // Centred, with 2 free above and below: a height of 28 leaves a chip of 24, and half of
        // that as the radius makes its ends full half circles.
        const QRectF chip((this->width() - width) / 2.0, 2, width, height() - 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(ColorRole::surfaceContainerHighest));
        painter.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter.setPen(theme.color(ColorRole::onSurfaceVariant));
        painter.drawText(chip, Qt::AlignCenter, _text);
    }

private:
    QString _text;
};

} // namespace

ChatPreview::ChatPreview(AppState &state, std::optional<double> scale, QWidget *parent)
    : QWidget(parent), _state(state) {
    setObjectName(QStringLiteral("chat-preview"));
    auto *surface = new QWidget;
    surface->setFixedHeight(kPreviewHeight);
    _inside = new QVBoxLayout(surface);
    _inside->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsCard({surface}, {.dividers = false}));
    // Comes last because it fills `_inside`, which must exist by then. `_messages` is still null
    // here, so this first call adds the content and replaces nothing.
    setScale(scale);
}

void ChatPreview::setScale(std::optional<double> scale) {
    // Read at each call, so the new texts follow the language in force at that moment.
    const QString language = _state.locale();
    const auto tr = [&language](const char *key) { return l10n::trLang(language, QString::fromLatin1(key)); };
    auto *column = new QWidget;
    auto *lines = new QVBoxLayout(column);
    lines->setContentsMargins(12, 12, 12, 12);
    lines->setSpacing(8);
    lines->addWidget(new PreviewDayChip(tr("today")));
    lines->addWidget(new PreviewBubble(tr("preview_msg_1"), QStringLiteral("14:02"), false));
    lines->addWidget(new PreviewBubble(tr("preview_msg_2"), QStringLiteral("14:03"), true));
    lines->addWidget(new PreviewBubble(tr("preview_msg_3"), QStringLiteral("14:05"), false));
    // Takes up the height left over, so the chip and the bubbles stay together at the top.
    lines->addStretch(1);
    auto *messages = new ChatBackdrop(_state, true, new ChatTextScale(&_state, column, scale));
    if (_messages) {
        // replaceWidget hands back the layout item of the old widget, which the caller must
        // delete, and leaves the old widget itself alive under its parent. Hence the two deletes;
        // without the second, the old messages would stay on the surface.
        delete _inside->replaceWidget(_messages, messages);
        delete _messages;
    } else {
        _inside->addWidget(messages);
    }
    _messages = messages;
}
