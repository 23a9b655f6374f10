/*
 * Builds the small painted parts of a chat row: day labels, pills, alert cards, status icons,
 * reaction summaries and progress bars. The factories in rowpieces choose the words, icon and
 * colour from a message or conversation and return a piece that the caller owns. A piece first
 * tells its height and is then painted into a rectangle of that height, so the sums in
 * heightForWidth and the offsets in paint have to change together. Fonts are taken from the
 * current theme at each use, so a theme change can alter heights already measured.
 */
#include "screens/chat/list/row_pieces.h"

#include "api/conversation.h"
#include "api/message.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "toolkit/emoji_text.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/formatters.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

using toolkit::ColorRole;
using toolkit::TextStyle;

// A centred line of text on a pill, 24 in from the sides.
class PillChip : public ChatRowPiece {
public:
    PillChip(QString text, QString icon, ChatRowHit tap) : _text(std::move(text)), _icon(std::move(icon)), _tap(std::move(tap)) {}

    int heightForWidth(int width) override {
        _width = width;
        // One 12 is the space above and below the text inside the pill, the other the two margins
        // of 6 that paint leaves outside it. A font 16 high gives a row of 40 and a pill of 28.
        return QFontMetrics(font()).height() + 12 + 12;
    }
    void paint(QPainter &painter, const QRect &rect) override {
        const toolkit::Theme &theme = toolkit::Theme::current();
        const QFontMetrics metrics(font());
        const int iconWidth = _icon.isEmpty() ? 0 : 16 + 8;
        // Long text is cut so that the pill keeps 24 free on each side. In a row 400 wide with an
        // icon, the text gets at most 400 - 48 - 24 - 24 = 304, which makes the pill 352 wide.
        const int textWidth = std::min(metrics.horizontalAdvance(_text), rect.width() - 48 - 24 - iconWidth);
        const int pillWidth = textWidth + iconWidth + 24;
        _pill = QRect(rect.center().x() - pillWidth / 2, rect.top() + 6, pillWidth, rect.height() - 12);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(ColorRole::surfaceContainerHighest));
        painter.drawRoundedRect(_pill, 12, 12);
        QRect box = _pill.adjusted(12, 0, -12, 0);
        if (!_icon.isEmpty()) {
            toolkit::paintIcon(painter, QRectF(box.left(), box.center().y() - 8, 16, 16), _icon,
                               theme.color(ColorRole::onSurfaceVariant));
            box.setLeft(box.left() + iconWidth);
        }
        painter.setFont(font());
        painter.setPen(theme.color(ColorRole::onSurface));
        painter.drawText(box, Qt::AlignCenter, metrics.elidedText(_text, Qt::ElideRight, box.width()));
        painter.restore();
    }
    ChatRowHit hitAt(const QPoint &point) const override { return _pill.contains(point) ? _tap : ChatRowHit{}; }
    QString accessibleText() const override { return _text; }

private:
    static QFont font() { return toolkit::Theme::current().font(TextStyle::bodySmall); }

    QString _text;
    QString _icon;
    ChatRowHit _tap;
    int _width = 0;
    QRect _pill;
};

class DayLabel : public ChatRowPiece {
public:
    explicit DayLabel(QString text) : _text(std::move(text)) {}
    // The text is centred in this height, which leaves 8 above and below it. It is neither wrapped
    // nor shortened, so the width plays no part.
    int heightForWidth(int) override { return QFontMetrics(font()).height() + 16; }
    void paint(QPainter &painter, const QRect &rect) override {
        painter.save();
        painter.setFont(font());
        painter.setPen(toolkit::Theme::current().color(ColorRole::outline));
        painter.drawText(rect, Qt::AlignCenter, _text);
        painter.restore();
    }
    QString accessibleText() const override { return _text; }

private:
    static QFont font() { return toolkit::Theme::current().font(TextStyle::labelLarge); }
    QString _text;
};

class AlertCard : public ChatRowPiece {
public:
    AlertCard(AdminAlert alert, QString time) : _alert(std::move(alert)), _time(std::move(time)) {}
    int heightForWidth(int width) override {
        // Must equal the width of the inner box in paint, which takes 16 off the left and 12 off
        // the right, or the body would wrap into a different number of lines than were measured. A
        // row of 400 gives a card of 342 and 314 for the text.
        const int inner = cardWidth(width) - 4 - 24;
        const QFontMetrics title(titleFont());
        const QFontMetrics body(bodyFont());
        int height = 10 + title.height() + 6;
        if (!_alert.bodyText().isEmpty())
            height += 6 + body.boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, _alert.bodyText()).height();
        // Adds the outer margins of 4 and a last line for the time. With a title 20 high, a body
        // of 32 and a line of 16 the result is 100; paint then has 50 left under the title, which
        // holds the body, a gap of 2 and the time.
        return 4 + height + 2 + body.height() + 4;
    }
    void paint(QPainter &painter, const QRect &rect) override {
        const toolkit::Theme &theme = toolkit::Theme::current();
        const QRect card(rect.left() + 10, rect.top() + 4, cardWidth(rect.width()), rect.height() - 8);
        // These two colours are fixed rather than taken from the theme, and the strip and the icon
        // share the chosen one.
        const QColor accent = _alert.state == QLatin1String("alert") ? QColor::fromRgba(0xFFD9822B)
                                                                     : QColor::fromRgba(0xFF1B6FB5);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(ColorRole::surfaceContainerHigh));
        painter.drawRoundedRect(card, 14, 14);
        painter.setBrush(accent);
        painter.drawRect(QRect(card.left(), card.top() + 7, 4, card.height() - 14));
        QRect inner = card.adjusted(16, 10, -12, -6);
        toolkit::paintIcon(painter, QRectF(inner.left(), inner.top(), 20, 20), QStringLiteral("warning"), accent);
        painter.setPen(theme.color(ColorRole::onSurface));
        painter.setFont(titleFont());
        // The 28 clears the icon of 20 and a gap of 8. The title stays on one line because
        // heightForWidth counts just one for it.
        painter.drawText(inner.adjusted(28, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, _alert.title);
        inner.setTop(inner.top() + QFontMetrics(titleFont()).height() + 6);
        painter.setFont(bodyFont());
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, _alert.bodyText());
        painter.setPen(theme.color(ColorRole::onSurfaceVariant));
        painter.drawText(inner, Qt::AlignRight | Qt::AlignBottom, _time);
        painter.restore();
    }
    // The point is ignored, so the margins around the card answer like the card itself.
    ChatRowHit hitAt(const QPoint &) const override { return {QStringLiteral("alert-actions"), {}}; }
    QString accessibleText() const override { return _alert.title + QLatin1Char('\n') + _alert.bodyText(); }

private:
    // Leaves 10 on the left and 48 on the right, up to a card of 560: a row of 400 gives 342, one
    // of 700 gives 560, and one narrower than 58 gives 0 instead of a negative width.
    static int cardWidth(int width) { return std::max(0, std::min(560, width - 10 - 48)); }
    static QFont titleFont() {
        QFont font = toolkit::Theme::current().font(TextStyle::titleMedium);
        font.setBold(true);
        return font;
    }
    static QFont bodyFont() { return toolkit::Theme::current().font(TextStyle::bodySmall); }

    AdminAlert _alert;
    QString _time;
};

} // namespace

namespace rowpieces {

std::unique_ptr<ChatRowPiece> dayChip(const QLocale &locale, const QDateTime &day, const QDateTime &now) {
    return std::make_unique<DayLabel>(formatDay(locale, day, now));
}

std::unique_ptr<ChatRowPiece> keyChangeChip(const QLocale &locale, const KeyNote &note) {
    // The user id travels in the hit as decimal text, so whoever handles the tap has to turn it
    // back into a number.
    return std::make_unique<PillChip>(l10n::tr(locale, QStringLiteral("key_change_note"), {{QStringLiteral("name"), note.name}}),
                                      QStringLiteral("shield"),
                                      ChatRowHit{QStringLiteral("key-change"), QString::number(note.userId)});
}

std::unique_ptr<ChatRowPiece> eventPiece(AppState &state, const QLocale &locale, const Message &message) {
    Q_UNUSED(state);
    if (message.isAlert()) {
        // Alerts are looked up by the two-letter language, "de" for de_DE. When there is none for
        // it, the message falls through to the plain pill with its raw text, the case for which
        // isBlank returns true.
        if (auto alert = message.alert(locale.name().left(2)))
            return std::make_unique<AlertCard>(*alert, formatTime(locale, message.createdAt));
    }
    return std::make_unique<PillChip>(message.text, QString(), ChatRowHit{});
}

bool isBlank(AppState &state, const QLocale &locale, const Message &message) {
    Q_UNUSED(state);
    // Has to ask for the alert in the same way as eventPiece, or the two would disagree about
    // which alerts have a card.
    return message.isAlert() && !message.alert(locale.name().left(2));
}

} // namespace rowpieces

namespace {

class IconPiece : public ChatRowPiece {
public:
    IconPiece(QString icon, QColor color, QString spoken) : _icon(std::move(icon)), _color(color), _spoken(std::move(spoken)) {}
    int heightForWidth(int) override { return 15; }
    void paint(QPainter &painter, const QRect &rect) override {
        toolkit::paintIcon(painter, QRectF(rect.left(), rect.top(), 15, 15), _icon, _color);
    }
    QString accessibleText() const override { return _spoken; }

private:
    QString _icon;
    QColor _color;
    QString _spoken;
};

class ReactionSummary : public ChatRowPiece {
public:
    explicit ReactionSummary(QString text) : _text(std::move(text)) {}
    int heightForWidth(int) override { return 26; }
    void paint(QPainter &painter, const QRect &rect) override {
        const toolkit::Theme &theme = toolkit::Theme::current();
        QFont font = theme.font(TextStyle::bodyMedium);
        const int width = QFontMetrics(font).horizontalAdvance(_text) + 16;
        _pill = QRect(rect.left(), rect.top(), std::min(width, rect.width()), 26);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.color(ColorRole::surfaceContainerHighest), 1.5));
        painter.setBrush(theme.color(ColorRole::surfaceContainerLowest));
        // The outline is 1.5 wide and drawn centred on its path, so moving the path in by half of
        // that keeps the whole stroke inside the pill.
        painter.drawRoundedRect(QRectF(_pill).adjusted(0.75, 0.75, -0.75, -0.75), 13, 13);
        toolkit::drawCentredText(painter, _pill, _text, font, theme.color(ColorRole::onSurface));
        painter.restore();
    }
    ChatRowHit hitAt(const QPoint &point) const override {
        return _pill.contains(point) ? ChatRowHit{QStringLiteral("reactions"), {}} : ChatRowHit{};
    }
    QString accessibleText() const override { return _text; }

private:
    QString _text;
    QRect _pill;
};

class ProgressBar : public ChatRowPiece {
public:
    ProgressBar(QString label, double fraction, QColor color) : _label(std::move(label)), _fraction(fraction), _color(color) {}
    int heightForWidth(int) override { return QFontMetrics(font()).height() + 4 + 5; }
    void paint(QPainter &painter, const QRect &rect) override {
        painter.save();
        painter.setFont(font());
        painter.setPen(_color);
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, _label);
        const QRectF track(rect.left(), rect.bottom() - 5, 180, 5);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor faint = _color;
        faint.setAlphaF(0.2);
        painter.setBrush(faint);
        painter.drawRoundedRect(track, 3, 3);
        painter.setBrush(_color);
        // The fraction is used as given and has to lie between 0 and 1: 0.25 fills 45 of the 180.
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * _fraction, 5)), 3, 3);
        painter.restore();
    }
    QString accessibleText() const override { return _label; }

private:
    static QFont font() {
        QFont font = toolkit::Theme::current().font(TextStyle::bodySmall);
        return font;
    }
    QString _label;
    double _fraction;
    QColor _color;
};

} // namespace

namespace rowpieces {

std::unique_ptr<ChatRowPiece> statusTicks(const Conversation &conversation, qint64 myId, const Message &message,
                                          const QColor &color) {
    QColor faint = color;
    faint.setAlphaF(0.7);
    if (message.sendState == SendState::failed)
        return std::make_unique<IconPiece>(QStringLiteral("error_outline"), color, QString());
    if (message.sendState == SendState::pending)
        return std::make_unique<IconPiece>(QStringLiteral("schedule"), faint, QString());
    QList<Member> others;
    for (const Member &member : conversation.activeMembers())
        if (member.userId != myId)
            others.append(member);
    // True when each other active member's mark has reached this message; a member without a mark
    // counts as 0. For message 50, marks 52 and 50 pass, while 52 and 49 do not. The check for an
    // empty list is needed because all_of is true for no elements, which would show a message as
    // read with nobody there to read it.
    const auto all = [&others, &message](auto mark) {
        return !others.isEmpty() && std::all_of(others.begin(), others.end(), [&](const Member &m) {
            return (m.*mark).value_or(0) >= message.id;
        });
    };
    // Read is tested before delivered, since members who have read a message normally have it
    // delivered too and the weaker state would hide the stronger. Both use the same icon and
    // differ in colour alone.
    if (all(&Member::lastReadMessageId))
        return std::make_unique<IconPiece>(QStringLiteral("done_all"), QColor::fromRgba(0xFF4FC3F7), QString());
    if (all(&Member::lastDeliveredMessageId))
        return std::make_unique<IconPiece>(QStringLiteral("done_all"), faint, QString());
    return std::make_unique<IconPiece>(QStringLiteral("done"), faint, QString());
}

std::unique_ptr<ChatRowPiece> reactionsPill(const Message &message) {
    QString text;
    int total = 0;
    for (const Reaction &reaction : message.reactions) {
        // The length is in UTF-16 units and is checked before adding, so an emoji is never cut in
        // half. With emoji of two units each, six fit and a seventh is left out, though its people
        // still count in the total.
        if (text.size() < 12)
            text += reaction.emoji;
        total += int(reaction.userIds.size());
    }
    // A single reaction shows just its emoji. The total adds up people per emoji, so someone
    // listed under two emoji counts twice.
    if (total > 1)
        text += QLatin1Char(' ') + QString::number(total);
    return std::make_unique<ReactionSummary>(text);
}

std::unique_ptr<ChatRowPiece> sendingBar(const QLocale &locale, double fraction, bool compressing, const QColor &color) {
    return std::make_unique<ProgressBar>(
        l10n::tr(locale, compressing ? QStringLiteral("video_compressing") : QStringLiteral("file_sending")), fraction,
        color);
}

QString preview(AppState &state, const QLocale &locale, const Message &message) {
    Q_UNUSED(state);
    if (message.isDeleted())
        return l10n::tr(locale, QStringLiteral("deleted_message"));
    // Works on a copy, as replace changes the string in place. Each line break becomes one space,
    // so the preview stays on a single line.
    return QString(message.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace rowpieces
