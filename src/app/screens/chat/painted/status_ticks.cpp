/*
 * Works out how far one of my messages has come and shows it as an icon or as words. tickState
 * looks at the local send state first and then at the other members' marks; paintTicks and
 * tickText each turn the result into their own form, and StatusTicks wraps both as a row piece.
 */
#include "screens/chat/painted/status_ticks.h"

#include "l10n/l10n.h"
#include "toolkit/icons.h"

#include <algorithm>
#include <array>

TickState tickState(const Message &message, const Conversation &conversation, qint64 myId) {
    if (message.sendState == SendState::failed)
        return TickState::failed;
    if (message.sendState == SendState::pending)
        return TickState::pending;
    QList<Member> others = conversation.activeMembers();
    // My own marks say nothing about whether others got the message.
    others.removeIf([myId](const Member &member) { return member.userId == myId; });
    // Needed because all_of is true for an empty list, which would make the message look read.
    if (others.isEmpty())
        return TickState::sent;
    const auto allReached = [&](auto mark) {
        // For message 40, marks of 42 and 39 are not enough: every other member must have reached
        // 40.
        return std::ranges::all_of(others, [&](const Member &member) { return (member.*mark).value_or(0) >= message.id; });
    };
    if (allReached(&Member::lastReadMessageId))
        return TickState::read;
    if (allReached(&Member::lastDeliveredMessageId))
        return TickState::delivered;
    return TickState::sent;
}

void paintTicks(QPainter &painter, const QRectF &box, TickState state, const QColor &color) {
    QColor faded = color;
    faded.setAlphaF(color.alphaF() * 0.7f);
    // Half a pixel off each side makes the icon one pixel smaller and keeps it centred.
    const QRectF smaller = box.adjusted(0.5, 0.5, -0.5, -0.5);
    switch (state) {
    case TickState::failed: toolkit::paintIcon(painter, smaller, QStringLiteral("error_outline"), color); break;
    case TickState::pending: toolkit::paintIcon(painter, smaller, QStringLiteral("schedule"), faded); break;
    case TickState::sent: toolkit::paintIcon(painter, box, QStringLiteral("done"), faded); break;
    case TickState::delivered: toolkit::paintIcon(painter, box, QStringLiteral("done_all"), faded); break;
    case TickState::read:
        // A fixed colour, unfaded, since delivered uses the same icon and differs only by colour.
        toolkit::paintIcon(painter, box, QStringLiteral("done_all"), QColor::fromRgba(0xFF4FC3F7));
        break;
    }
}

StatusTicks::StatusTicks(TickState state, QColor color, QLocale locale, int size)
    : _state(state), _color(color), _locale(std::move(locale)), _size(size) {}

int StatusTicks::heightForWidth(int width) {
    Q_UNUSED(width);
    return _size;
}

void StatusTicks::paint(QPainter &painter, const QRect &rect) {
    paintTicks(painter, QRectF(rect.left(), rect.top(), _size, _size), _state, _color);
}

QString tickText(TickState state, const QLocale &locale) {
    // Indexed by the enum's value, so the keys must stay in TickState's order and gain an entry
    // with each new state.
    static constexpr std::array keys{"tick_failed", "tick_pending", "tick_sent", "tick_delivered", "tick_read"};
    return l10n::tr(locale, QString::fromLatin1(keys[static_cast<std::size_t>(state)]));
}

QString StatusTicks::accessibleText() const { return tickText(_state, _locale); }
