#include "screens/chat/list/message_bubble.h"

#include "l10n/l10n.h"
#include "screens/chat/list/bubble_text.h"
#include "screens/chat/list/glass_bubble.h"
#include "screens/chat/list/jumbo_emoji.h"
#include "screens/chat/list/row_pieces.h"
#include "state/app_state.h"
#include "toolkit/emoji_text.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/formatters.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

using toolkit::ColorRole;
using toolkit::TextStyle;

constexpr int sideMargin = 8;
constexpr int tailRoom = 10;
constexpr int avatarColumn = 32 + 6;
constexpr int padX = 10;
constexpr int padY = 6;
constexpr int quoteLines = 2;

QColor fadedColor(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QFont scaled(QFont font, double scale) {
    font.setPixelSize(std::max(1, int(std::lround((font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF()) * scale))));
    return font;
}

QColor textColor() {
    const toolkit::Theme &theme = toolkit::Theme::current();
    return theme.dark() ? QColor(Qt::white) : theme.color(ColorRole::onSurface);
}

// The placeholder of a message without readable content, or none.
std::optional<QString> placeholder(const BubbleSetting &setting, const Message &message) {
    const QLocale &locale = setting.locale;
    if (message.isDeleted())
        return l10n::tr(locale, QStringLiteral("deleted_message"));
    if (!message.e2eeUnreadable())
        return std::nullopt;
    switch (message.e2eeState) {
    case E2EEState::failed:
        return l10n::tr(locale, QStringLiteral("e2ee_unreadable"));
    case E2EEState::lost:
        if (message.e2eeLostBy)
            return l10n::tr(locale, QStringLiteral("e2ee_their_keys_changed"),
                            {{QStringLiteral("name"),
                              setting.state->memberName(message.conversationId, *message.e2eeLostBy)}});
        return l10n::tr(locale, QStringLiteral("e2ee_keys_replaced"));
    default:
        return l10n::tr(locale, QStringLiteral("e2ee_waiting_key"));
    }
}

} // namespace

MessageBubble::MessageBubble(const BubbleSetting &setting, Message message, bool startsRun)
    : _setting(setting), _message(std::move(message)), _startsRun(startsRun) {
    _mine = _message.senderId && *_message.senderId == setting.myId;
    _showSender = setting.conversation.isGroup() && _startsRun && !_mine && _message.senderId;
    const bool plain = !_message.isDeleted() && _message.attachments.isEmpty() && !_message.replyToId &&
                       !_message.forwarded && _message.kind == QLatin1String("text") && !_message.e2eeUnreadable();
    _jumbo = plain ? jumboEmojiCount(_message.text) : 0;

    const QColor color = textColor();
    if (_mine)
        _ticks = _extras.emplace_back(rowpieces::statusTicks(setting.conversation, setting.myId, _message, color)).get();
    if (!_message.reactions.isEmpty() && !_message.isDeleted())
        _pill = _extras.emplace_back(rowpieces::reactionsPill(_message)).get();
    if (const auto progress = setting.state->sendProgress(_message))
        _sendingBar = _extras
                          .emplace_back(rowpieces::sendingBar(setting.locale, progress->fraction,
                                                              progress->compressing, color))
                          .get();

    const QFont footerFont = scaled(toolkit::Theme::current().font(TextStyle::labelSmall), setting.textScale);
    const QFontMetrics footerMetrics(footerFont);
    int reserve = footerMetrics.horizontalAdvance(footerText()) + 10;
    if (_mine)
        reserve += 20;
    if (_message.expiresAt)
        reserve += 16;
    if (_message.id >= 1 && setting.state->isStarred(_message.id))
        reserve += 16;
    const QSize footerReserve(reserve, footerMetrics.height());
    const QFont bodyFont = scaled([] {
        QFont font = toolkit::Theme::current().font(TextStyle::bodyLarge);
        font.setPixelSize(15);
        return font;
    }(), setting.textScale);
    if (const auto shown = placeholder(setting, _message)) {
        QFont italic = bodyFont;
        italic.setItalic(true);
        _text = std::make_unique<BubbleText>(*shown, italic, fadedColor(color, 0.7), footerReserve, std::nullopt);
    } else if (_jumbo > 0) {
        QFont big = bodyFont;
        big.setPixelSize(int(std::lround((_jumbo == 1 ? 64 : _jumbo == 2 ? 52 : 42) * setting.textScale)));
        _text = std::make_unique<BubbleText>(_message.text.trimmed(), big, color, QSize(), std::nullopt);
    } else {
        _text = std::make_unique<BubbleText>(_message.text, bodyFont, color, footerReserve, setting.searchQuery);
    }
}

MessageBubble::~MessageBubble() = default;

QString MessageBubble::footerText() const {
    QString text;
    if (_message.editedAt && !_message.isDeleted())
        text = l10n::tr(_setting.locale, QStringLiteral("edited")) + QStringLiteral(" · ");
    return text + formatTime(_setting.locale, _message.createdAt);
}

QColor MessageBubble::senderColor(qint64 userId, bool dark) {
    static constexpr QRgb palette[] = {0xFFD32F2F, 0xFF1976D2, 0xFF388E3C, 0xFF7B1FA2, 0xFFE65100,
                                       0xFF00897B, 0xFFC2185B, 0xFF5D4037, 0xFF0097A7, 0xFF689F38};
    const QColor color = QColor::fromRgba(palette[((userId % 10) + 10) % 10]);
    return dark ? blendColor(color, Qt::white, 0.4) : color;
}

int MessageBubble::heightForWidth(int width) {
    if (width != _width)
        layout(width);
    return _height;
}

void MessageBubble::layout(int width) {
    _width = width;
    _buttons.clear();
    const toolkit::Theme &theme = toolkit::Theme::current();
    const double scale = _setting.textScale;
    const bool avatarGap = _setting.conversation.isGroup() && !_mine;
    const int top = _startsRun ? 6 : 1;
    int maxBubble = _setting.windowWidth >= 700 ? 520 : int(_setting.windowWidth * 0.8);
    maxBubble = std::max(60, std::min(maxBubble, width - 2 * sideMargin - tailRoom - (avatarGap ? avatarColumn : 0)));
    const int inner = maxBubble - 2 * padX;

    int contentWidth = 0;
    int y = 0;
    _senderHeight = _forwardHeight = _quoteHeight = 0;
    if (_showSender) {
        QFont font = scaled(theme.font(TextStyle::labelLarge), scale);
        font.setBold(true);
        const QFontMetrics metrics(font);
        _senderHeight = metrics.height() + 2;
        contentWidth = std::min(inner, metrics.horizontalAdvance(_setting.state->memberName(
                                           _setting.conversation.id, _message.senderId)));
        y += _senderHeight;
    }
    const bool readable = !placeholder(_setting, _message);
    if (readable && _message.forwarded) {
        const QFontMetrics metrics(scaled(theme.font(TextStyle::labelSmall), scale));
        _forwardHeight = std::max(16, metrics.height()) + 2;
        contentWidth = std::max(contentWidth, std::min(inner, 18 + metrics.horizontalAdvance(
                                                                      l10n::tr(_setting.locale, QStringLiteral("forwarded")))));
        y += _forwardHeight;
    }
    if (readable && _message.replyToId) {
        const QFontMetrics name(scaled(theme.font(TextStyle::labelSmall), scale));
        const QFontMetrics body(scaled(theme.font(TextStyle::bodyMedium), scale));
        _quoteHeight = 4 + name.height() + quoteLines * body.height() + 4 + 4;
        contentWidth = std::max(contentWidth, std::min(inner, 180));
        y += _quoteHeight;
    }
    _barRect = {};
    if (readable && _sendingBar) {
        const int height = _sendingBar->heightForWidth(std::min(inner, 220));
        _barRect = QRect(0, y, std::min(inner, 220), height);
        contentWidth = std::max(contentWidth, _barRect.width());
        y += height + 4;
    }
    const int textHeight = _text->heightForWidth(inner);
    _textRect = QRect(0, y, _text->usedWidth(), textHeight);
    contentWidth = std::max(contentWidth, _text->usedWidth());
    y += textHeight;

    int bubbleTop = top;
    if (_jumbo > 0) {
        const QFontMetrics metrics(scaled(theme.font(TextStyle::labelSmall), scale));
        _footer = QRect(0, y + 2, metrics.horizontalAdvance(footerText()) + (_mine ? 20 : 0) + 16, metrics.height() + 4);
        y += _footer.height() + 2;
        _bubble = {};
    }
    const int bubbleWidth = contentWidth + 2 * padX;
    const int bubbleHeight = y + 2 * padY;
    const int left = _mine ? width - sideMargin - tailRoom - bubbleWidth
                           : sideMargin + (avatarGap ? avatarColumn : 0) + tailRoom;
    const QRect surface(left, bubbleTop, bubbleWidth, bubbleHeight);
    _content = surface.adjusted(padX, padY, -padX, -padY);
    _textRect.translate(_content.topLeft());
    _barRect.translate(_content.topLeft());
    if (_jumbo > 0) {
        _bubble = {};
        _textRect.moveRight(_mine ? surface.right() - padX : _textRect.right());
        _footer.translate(_content.topLeft());
        if (_mine)
            _footer.moveRight(_content.right());
    } else {
        _bubble = surface;
        _footer = {};
    }
    _avatar = avatarGap && _showSender ? QRect(sideMargin, surface.top(), 32, 32) : QRect();

    int bottom = surface.bottom() + 1;
    _pillRect = {};
    if (_pill) {
        const int height = _pill->heightForWidth(std::min(maxBubble, 200));
        const int pillTop = bottom - 6;
        _pillRect = _mine ? QRect(surface.right() - 10 - 200, pillTop, 200, height)
                          : QRect(surface.left() + 10, pillTop, 200, height);
        bottom = pillTop + height;
    }
    _failed = {};
    if (_mine && _message.sendState == SendState::failed) {
        const QFontMetrics metrics(scaled(theme.font(TextStyle::bodySmall), scale));
        _failed = QRect(sideMargin, bottom + 2, width - 2 * sideMargin - tailRoom, metrics.height() + 4 + 32);
        const QList<QPair<QString, QString>> actions = [this] {
            QList<QPair<QString, QString>> list;
            if (_setting.state->canRetry(_message))
                list.append({QStringLiteral("retry"), QStringLiteral("retry")});
            list.append({QStringLiteral("discard"), QStringLiteral("delete_outline")});
            return list;
        }();
        int right = _failed.right() + 1;
        for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
            const bool iconOnly = it->first != QLatin1String("retry");
            const int buttonWidth =
                iconOnly ? 32 : metrics.horizontalAdvance(l10n::tr(_setting.locale, it->first)) + 24;
            right -= buttonWidth;
            _buttons.prepend({QRect(right, _failed.bottom() + 1 - 32, buttonWidth, 32), ChatRowHit{it->first, {}}});
        }
        bottom = _failed.bottom() + 1;
    } else if (_mine && _message.sendState == SendState::pending && _message.waiting) {
        const QFontMetrics metrics(scaled(theme.font(TextStyle::bodySmall), scale));
        _failed = QRect(sideMargin, bottom + 3, width - 2 * sideMargin - tailRoom, metrics.height());
        bottom = _failed.bottom() + 1;
    }
    _height = bottom + 1;
}

void MessageBubble::paint(QPainter &painter, const QRect &rect) {
    if (rect.width() != _width)
        layout(rect.width());
    const toolkit::Theme &theme = toolkit::Theme::current();
    const double scale = _setting.textScale;
    const QColor color = textColor();
    const QColor footerColor = fadedColor(color, 0.7);
    painter.save();
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);

    if (!_bubble.isEmpty()) {
        const QColor primary = theme.color(ColorRole::primary);
        const GlassBubbleShape shape{_startsRun, _mine, theme.dark(), _mine ? blendColor(primary, Qt::white, 0.55) : QColor(Qt::white)};
        const QPainterPath outline = shape.outerPath(_bubble);
        if (_setting.backdrop)
            _setting.backdrop->paint(painter, outline);
        painter.fillPath(outline, glassBubbleFill(theme.scheme(), _mine, _bubble));
        shape.paintRim(painter, _bubble);
    }
    if (!_avatar.isEmpty()) {
        const QString name = _setting.state->memberName(_setting.conversation.id, _message.senderId);
        painter.setPen(Qt::NoPen);
        painter.setBrush(avatarColor(name));
        painter.drawEllipse(_avatar);
        QFont font = theme.font(TextStyle::labelLarge);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(_avatar, Qt::AlignCenter, avatarInitials(name));
    }

    int y = _content.top();
    if (_showSender) {
        QFont font = scaled(theme.font(TextStyle::labelLarge), scale);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(senderColor(*_message.senderId, theme.dark()));
        const QString name = _setting.state->memberName(_setting.conversation.id, _message.senderId);
        painter.drawText(QRect(_content.left(), y, _content.width(), _senderHeight), Qt::AlignLeft | Qt::AlignTop,
                         QFontMetrics(font).elidedText(name, Qt::ElideRight, _content.width()));
        y += _senderHeight;
    }
    if (_forwardHeight > 0) {
        toolkit::paintIcon(painter, QRectF(_content.left(), y + 1, 14, 14), QStringLiteral("shortcut"), footerColor);
        QFont font = scaled(theme.font(TextStyle::labelSmall), scale);
        font.setItalic(true);
        painter.setFont(font);
        painter.setPen(footerColor);
        painter.drawText(QRect(_content.left() + 18, y, _content.width() - 18, _forwardHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         l10n::tr(_setting.locale, QStringLiteral("forwarded")));
        y += _forwardHeight;
    }
    if (_quoteHeight > 0) {
        const QColor accent = _mine ? color : theme.color(ColorRole::primary);
        const QRect box(_content.left(), y, _content.width(), _quoteHeight - 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fadedColor(color, 0.08));
        painter.drawRoundedRect(box, 4, 4);
        painter.setBrush(accent);
        painter.drawRect(QRect(box.left(), box.top(), 3, box.height()));
        const auto quoted = _setting.state->findMessage(_setting.conversation.id, *_message.replyToId);
        QString name = QStringLiteral("…");
        QString preview;
        if (quoted) {
            name = quoted->senderId == _setting.myId ? l10n::tr(_setting.locale, QStringLiteral("you"))
                                                     : _setting.state->memberName(_setting.conversation.id, quoted->senderId);
            preview = rowpieces::preview(*_setting.state, _setting.locale, *quoted);
        }
        QFont nameFont = scaled(theme.font(TextStyle::labelSmall), scale);
        nameFont.setBold(true);
        const QRect inner = box.adjusted(9, 4, -6, -4);
        painter.setFont(nameFont);
        painter.setPen(accent);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, inner.width()));
        const QFont bodyFont = scaled(theme.font(TextStyle::bodyMedium), scale);
        const QFontMetrics body(bodyFont);
        painter.setFont(bodyFont);
        painter.setPen(color);
        const QRect lines = inner.adjusted(0, QFontMetrics(nameFont).height(), 0, 0);
        painter.drawText(lines, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         body.elidedText(preview, Qt::ElideRight, lines.width() * quoteLines - body.averageCharWidth()));
    }
    if (!_barRect.isEmpty())
        _sendingBar->paint(painter, _barRect);
    _text->paint(painter, _textRect);

    // The time footer, pinned at the end of the text.
    const QFont footerFont = scaled(theme.font(TextStyle::labelSmall), scale);
    const int footerHeight = QFontMetrics(footerFont).height();
    QRect footerBox = _jumbo > 0 ? _footer : QRect(_content.left(), _content.bottom() + 1 - footerHeight, _content.width(), footerHeight);
    if (_jumbo > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(_mine ? ColorRole::primaryContainer : ColorRole::surfaceContainerHigh));
        painter.drawRoundedRect(footerBox, 10, 10);
        footerBox.adjust(6, 2, -6, -2);
    }
    painter.setFont(footerFont);
    paintFooter(painter, footerBox, footerColor);

    if (_pill)
        _pill->paint(painter, _pillRect);
    if (!_failed.isEmpty()) {
        const QFont font = scaled(theme.font(TextStyle::bodySmall), scale);
        painter.setFont(font);
        if (_message.sendState == SendState::failed) {
            const QColor error = theme.color(ColorRole::error);
            std::optional<QString> reason;
            if (_message.sendError) {
                try {
                    std::rethrow_exception(_message.sendError);
                } catch (const std::exception &failure) {
                    reason = l10n::sendErrorText(_setting.locale, failure);
                } catch (...) {
                }
            }
            const QString text = reason.value_or(l10n::tr(_setting.locale, QStringLiteral("send_failed")));
            const QFontMetrics metrics(font);
            const int textWidth = std::min(metrics.horizontalAdvance(text), _failed.width() - 20);
            const QRect line(_failed.right() + 1 - textWidth, _failed.top(), textWidth, metrics.height());
            toolkit::paintIcon(painter, QRectF(line.left() - 20, line.top(), 16, 16), QStringLiteral("error_outline"), error);
            painter.setPen(error);
            painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, textWidth));
            for (const auto &[box, hit] : _buttons) {
                if (hit.action == QLatin1String("retry")) {
                    painter.setPen(theme.color(ColorRole::primary));
                    painter.drawText(box, Qt::AlignCenter, l10n::tr(_setting.locale, QStringLiteral("retry")));
                } else {
                    toolkit::paintIcon(painter, QRectF(box).adjusted(6, 6, -6, -6), QStringLiteral("delete_outline"),
                                       theme.color(ColorRole::onSurfaceVariant));
                }
            }
        } else {
            painter.setPen(theme.color(ColorRole::onSurfaceVariant));
            painter.drawText(_failed, Qt::AlignRight | Qt::AlignTop, l10n::tr(_setting.locale, QStringLiteral("send_waiting")));
        }
    }
    painter.restore();
}

void MessageBubble::paintFooter(QPainter &painter, const QRect &box, const QColor &color) const {
    int right = box.right() + 1;
    const int middle = box.center().y();
    if (_ticks) {
        right -= 15;
        _ticks->paint(painter, QRect(right, middle - 7, 15, 15));
        right -= 4;
    }
    const QString text = footerText();
    const int textWidth = painter.fontMetrics().horizontalAdvance(text);
    right -= textWidth;
    painter.setPen(color);
    painter.drawText(QRect(right, box.top(), textWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (_message.expiresAt) {
        right -= 15;
        toolkit::paintIcon(painter, QRectF(right, middle - 6, 13, 13), QStringLiteral("timer"), color);
    }
    if (_message.id >= 1 && _setting.state->isStarred(_message.id)) {
        right -= 15;
        toolkit::paintIcon(painter, QRectF(right, middle - 6, 13, 13), QStringLiteral("star"), color);
    }
}

ChatRowHit MessageBubble::hitAt(const QPoint &point) const {
    for (const auto &[box, hit] : _buttons)
        if (box.contains(point))
            return hit;
    if (_pill && _pillRect.contains(point))
        return _pill->hitAt(point - _pillRect.topLeft());
    if (_textRect.contains(point))
        return _text->hitAt(point - _textRect.topLeft());
    return {};
}

QString MessageBubble::accessibleText() const {
    QStringList parts;
    if (!_mine && _message.senderId)
        parts.append(_setting.state->memberName(_setting.conversation.id, _message.senderId));
    parts.append(_text->accessibleText());
    parts.append(footerText());
    return parts.join(QStringLiteral(", "));
}
