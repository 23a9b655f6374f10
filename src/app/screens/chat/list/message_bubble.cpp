/*
 * Draws one chat message as a bubble and answers for its hits and its accessible text. The
 * constructor settles what does not depend on the width: the placeholder, the footer text, the
 * size class of big emoji and the pieces for text, attachments, reactions and sending. For one
 * width, layout then places these in the row's coordinates. Painting, hit tests and item lists
 * read the rectangles it leaves, so heightForWidth or paint must have run before hitAt, items or
 * bubbleRect. Fill and rim are kept as a pixmap until the next layout.
 */
#include "screens/chat/list/message_bubble.h"

#include "api/api_exception.h"
#include "l10n/l10n.h"
#include "screens/chat/list/glass_bubble.h"
#include "screens/chat/painted/attachment_view.h"
#include "screens/chat/painted/expandable_text.h"
#include "screens/chat/painted/expanded_messages.h"
#include "screens/chat/painted/message_preview.h"
#include "screens/chat/painted/reactions_pill.h"
#include "screens/chat/painted/sending_bar.h"
#include "screens/chat/painted/status_ticks.h"
#include "screens/chat/painted/voice_view.h"
#include "seasonal/snow_cap.h"
#include "state/app_state.h"
#include "toolkit/color/legible.h"
#include "toolkit/elided_text.h"
#include "toolkit/emoji_text.h"
#include "toolkit/icons.h"
#include "widgets/avatar.h"
#include "widgets/formatters.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using toolkit::ColorRole;
using toolkit::TextStyle;

constexpr int sideMargin = 8;
// As wide as the part of the tail that sticks out of the bubble in outerPath, so the tail stays
// inside the row.
constexpr int tailRoom = 10;
// The avatar's diameter and the gap beside it; layout uses the same 32 px for the avatar's
// rectangle.
constexpr int avatarColumn = 32 + 6;
constexpr int padX = 10;
constexpr int padY = 6;
constexpr int quoteLines = 2;
constexpr int buttonHeight = 32;
constexpr double capDepth = 5.5;
constexpr double capInset = 9;
constexpr int capPeriod = 997;

QColor fadedColor(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// The placeholder of a message without readable content, or none.
std::optional<QString> placeholderOf(const BubbleSetting &setting, const Message &message) {
    const QLocale &locale = setting.context.locale;
    // Deletion is tested first, so a deleted message that is also unreadable shows as deleted.
    if (message.isDeleted())
        return l10n::tr(locale, QStringLiteral("deleted_message"));
    if (!message.e2eeUnreadable())
        return std::nullopt;
    switch (message.e2eeState) {
    case E2EEState::failed:
        return l10n::tr(locale, QStringLiteral("e2ee_unreadable"));
    case E2EEState::lost:
        if (message.e2eeLostBy())
            return l10n::tr(locale, QStringLiteral("e2ee_their_keys_changed"),
                            {{QStringLiteral("name"), setting.context.people.name(*message.e2eeLostBy())}});
        return l10n::tr(locale, QStringLiteral("e2ee_keys_replaced"));
    // Unreadable messages in any other state are shown as waiting for their key.
    default:
        return l10n::tr(locale, QStringLiteral("e2ee_waiting_key"));
    }
}

// The failed send's own text, or none for the generic one.
std::optional<QString> sendFailure(const QLocale &locale, const std::exception_ptr &error) {
    if (!error)
        return std::nullopt;
    try {
        // Rethrowing recovers the type of the stored exception. Something that is not a
        // std::exception ends as none, for which paintFailedBar puts in the generic text.
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return l10n::sendErrorText(locale, failure);
    } catch (...) {
    }
    return std::nullopt;
}

// The icon of a failed bar's icon button; none for its text buttons.
QString failedBarIcon(const QString &action) {
    // An empty result makes a text button: layout takes its width from the label and
    // paintFailedBar draws the label. Both follow this function, so the measured box and the drawn
    // button agree.
    if (action == QLatin1String("help"))
        return QStringLiteral("help_outline");
    if (action == QLatin1String("discard"))
        return QStringLiteral("delete_outline");
    return {};
}

// Whether the send failed because the account's space on the service is full.
bool failedForSpace(const Message &message) {
    if (!message.sendError())
        return false;
    try {
        std::rethrow_exception(message.sendError());
    } catch (const ApiException &failure) {
        // Only this error code makes layout offer the button for freeing space; other exceptions
        // give false.
        return failure.error == QLatin1String("storage_full");
    } catch (...) {
    }
    return false;
}

} // namespace

MessageBubble::MessageBubble(const BubbleSetting &setting, Message message, bool startsRun)
    : _setting(setting), _message(std::move(message)), _startsRun(startsRun) {
    const ChatPieceContext &context = setting.context;
    const toolkit::Theme &theme = context.theme;
    _mine = _message.senderId && *_message.senderId == context.people.myId;
    // Showing the sender implies that there is a sender id. The painting of the name relies on
    // this when it dereferences the optional.
    _showSender = setting.conversation.isGroup() && _startsRun && !_mine && _message.senderId;
    _starred = _message.id >= 1 && setting.state->isStarred(_message.id);
    _placeholder = placeholderOf(setting, _message);
    if (_message.editedAt() && !_message.isDeleted())
        _footerText = l10n::tr(context.locale, QStringLiteral("edited")) + QStringLiteral(" · ");
    _footerText += formatTime(context.locale, _message.createdAt);
    const QColor primary = theme.color(ColorRole::primary);
    _shape = GlassBubbleShape{_startsRun, _mine, theme.dark(), _mine ? blendColor(primary, Qt::white, 0.55) : QColor(Qt::white)};
    // Big emoji need a message that is nothing but text. A placeholder, attachment, quote or
    // forward mark needs the bubble's surface around it.
    const bool plain = !_placeholder && _message.attachments.isEmpty() && !_message.replyToId() && !_message.forwarded &&
                       _message.kind == QLatin1String("text");
    _jumbo = plain ? jumboEmojiCount(_message.text) : 0;
    // The cap lies on the bubble's top edge, so big emoji, which have no surface, get none.
    if (setting.winter && _startsRun && _jumbo == 0)
        _cap = std::make_unique<seasonal::SnowCapPicture>(capSeed(_message), capDepth, capInset,
                                                          seasonal::snowCapReach(capDepth));

    const QColor color = theme.dark() ? QColor(Qt::white) : theme.color(ColorRole::onSurface);
    if (!_message.reactions.isEmpty() && !_message.isDeleted())
        _pill = std::make_unique<ReactionsPill>(_message.reactions, theme, context.locale, context.textScale);
    if (!_placeholder) {
        if (const auto progress = setting.state->sendProgress(_message))
            _sendingBar = std::make_unique<SendingBar>(progress->fraction, progress->compressing, color,
                                                       context.locale, context.textScale);
    }
    if (!_placeholder && setting.pictures)
        addAttachments(color);
    // Big emoji are drawn straight from the message's text and _text stays null. Code that uses
    // _text has to test it or _jumbo first.
    if (_jumbo > 0)
        return;
    // The footer's room at the end of the text: its time and marks.
    const QFontMetrics footer(footerFont());
    // The reserve covers what paintFooter draws from right to left: the ticks with their gap, the
    // text, and 16 px for each of the two icons. A starred message of mine with a footer text 40
    // px wide reserves 40 + 10 + 20 + 16 = 86. Change these numbers together with paintFooter, or
    // the marks run into the last line of text.
    int reserve = footer.horizontalAdvance(footerText()) + 10;
    if (_mine)
        reserve += 20;
    if (_message.expiresAt())
        reserve += 16;
    if (_starred)
        reserve += 16;
    const QColor accent = _mine ? color : theme.color(ColorRole::primary);
    MessageTextStyle style = MessageTextStyle::forBubble(context, color, accent, QSize(reserve, footer.height()));
    // The placeholder leaves early, so neither search marks nor a remembered expansion apply to
    // it.
    if (_placeholder) {
        style.font.setItalic(true);
        style.color = fadedColor(color, 0.7);
        _text = std::make_unique<ExpandableText>(_message.id, *_placeholder, style, context.locale);
        return;
    }
    _text = std::make_unique<ExpandableText>(_message.id, _message.text, style, context.locale);
    _text->setSearchQuery(setting.searchQuery);
    // The expansion is remembered outside the bubble under the message's id, so a bubble built
    // anew for the same message can start expanded.
    _text->setExpanded(expanded_messages::contains(_message.id));
}

MessageBubble::~MessageBubble() = default;

int MessageBubble::capSeed(const Message &message) {
    // Negating after the conversion to unsigned avoids the overflow that negating the smallest
    // qint64 would cause.
    const quint64 id = message.id < 0 ? 0 - quint64(message.id) : quint64(message.id);
    // FNV-1a over the client id's UTF-16 units: the same on every run, unlike Qt's seeded hashes.
    quint32 hash = 0;
    if (message.clientId) {
        hash = 2166136261u;
        for (const QChar unit : *message.clientId)
            hash = (hash ^ unit.unicode()) * 16777619u;
    }
    // The seed lies between 0 and 996. Without a client id the hash stays 0, so an id of 1000
    // gives 3.
    return int((id % capPeriod + hash % capPeriod) % capPeriod);
}

// A part holds either a file or a voice view. Whoever adds a part must fill one of them, since the
// voice pointer is dereferenced without a test.
ChatRowPiece &MessageBubble::AttachmentPart::piece() const {
    if (file)
        return *file;
    return *voice;
}

// Needs the setting's pictures, which the file view dereferences; the constructor calls it only
// when they are there. The order of the parts is the order in which they are stacked, painted and
// read out.
void MessageBubble::addAttachments(const QColor &color) {
    const ChatPieceContext &context = _setting.context;
    AppState &state = *_setting.state;
    const bool voice = _message.kind == QLatin1String("voice");
    // My own recordings never count as unplayed.
    const bool unplayed = !_mine && !state.playedVoiceIds().contains(_message.id);
    // A voice message whose recording is still uploading shows the player, busy.
    if (voice && _message.attachments.isEmpty())
        _parts.push_back({nullptr, std::make_unique<VoiceView>(context, nullptr, QList<int>{}, color, false), {}});
    for (const AttachmentRef &attachment : std::as_const(_message.attachments)) {
        // Within a voice message, an attachment that is not audio, one whose media has expired, or
        // a setting without a voice track falls back to the file view.
        if (voice && attachment.mime.startsWith(QLatin1String("audio/")) && !state.mediaExpired(attachment) &&
            _setting.voiceTrack) {
            _parts.push_back({nullptr,
                              std::make_unique<VoiceView>(context, _setting.voiceTrack(_message, attachment),
                                                          attachment.wave, color, unplayed),
                              {}});
        } else {
            _parts.push_back(
                {std::make_unique<AttachmentView>(state, *_setting.pictures, context, attachment, color), nullptr, {}});
        }
    }
}

QFont MessageBubble::footerFont() const { return _setting.context.font(TextStyle::labelSmall); }

QColor MessageBubble::senderColor(qint64 userId, bool dark) {
    static constexpr QRgb palette[] = {0xFFD32F2F, 0xFF1976D2, 0xFF388E3C, 0xFF7B1FA2, 0xFFE65100,
                                       0xFF00897B, 0xFFC2185B, 0xFF5D4037, 0xFF0097A7, 0xFF689F38};
    // In C++ a remainder keeps the sign of the dividend, so 10 is added and the remainder taken
    // again. An id of -3 gives place 7 instead of an index before the palette.
    const QColor color = QColor::fromRgba(palette[((userId % 10) + 10) % 10]);
    return dark ? blendColor(color, Qt::white, 0.4) : color;
}

int MessageBubble::heightForWidth(int width) {
    // The layout is kept for the last width, so asking again with the same one does no work.
    if (width != _width)
        layout(width);
    return _height;
}

// Works in three stages. First the blocks are stacked from y 0 in content coordinates while the
// widest one is found. Then the box gets its place at the left or right and the rectangles move
// into the row. Last come the reactions and the failure bar, which hang below the box and add to
// the height.
void MessageBubble::layout(int width) {
    _width = width;
    _buttons.clear();
    const ChatPieceContext &context = _setting.context;
    const bool avatarGap = _setting.conversation.isGroup() && !_mine;
    // The first bubble of a run keeps 6 px above it and the following ones 1 px, so a run reads as
    // a group.
    const int top = _startsRun ? 6 : 1;
    int maxBubble = _setting.windowWidth >= 700 ? 520 : int(_setting.windowWidth * 0.8);
    // The window sets the wish and the row the limit. In a 500 px window the wish is 400; a 360 px
    // row with another member's group message leaves 360 - 16 - 10 - 38 = 296, so 296 is used. The
    // floor of 60 wins even over a narrower row.
    maxBubble = std::max(60, std::min(maxBubble, width - 2 * sideMargin - tailRoom - (avatarGap ? avatarColumn : 0)));
    const int inner = maxBubble - 2 * padX;

    // The content column, shrunk to its widest part.
    int contentWidth = 0;
    int y = 0;
    _senderHeight = _forwardHeight = _quoteHeight = 0;
    if (_showSender) {
        QFont font = context.font(TextStyle::labelLarge);
        font.setBold(true);
        const QFontMetrics metrics(font);
        _senderHeight = metrics.height() + 2;
        contentWidth = std::min(inner, metrics.horizontalAdvance(context.people.name(_message.senderId)));
        y += _senderHeight;
    }
    if (!_placeholder && _message.forwarded) {
        const QFontMetrics metrics(footerFont());
        // At least 16 px, so the 14 px icon, which is drawn 1 px down, fits beside a small font.
        _forwardHeight = std::max(16, metrics.height()) + 2;
        contentWidth = std::max(contentWidth, std::min(inner, 18 + metrics.horizontalAdvance(
                                                                      l10n::tr(context.locale, QStringLiteral("forwarded")))));
        y += _forwardHeight;
    }
    if (!_placeholder && _message.replyToId()) {
        const QFontMetrics name(footerFont());
        const QFontMetrics body(context.font(TextStyle::bodyMedium));
        // Padding of 4 px above and below the name and two lines; the last 4 px are the gap under
        // the box, which paint takes off again. The quoted message is looked up only when
        // painting, so height and width are fixed here and do not change when it turns up.
        _quoteHeight = 4 + name.height() + quoteLines * body.lineSpacing() + 4 + 4;
        contentWidth = std::max(contentWidth, std::min(inner, 200));
        y += _quoteHeight;
    }
    _barRect = {};
    if (_sendingBar) {
        const int barWidth = std::min(inner, SendingBar::width);
        _barRect = QRect(0, y, barWidth, _sendingBar->heightForWidth(barWidth));
        contentWidth = std::max(contentWidth, barWidth);
        y += _barRect.height() + 4;
    }
    for (AttachmentPart &part : _parts) {
        const int partWidth = part.file ? part.file->naturalWidth(inner) : std::min(inner, VoiceView::width);
        part.rect = QRect(0, y, partWidth, part.piece().heightForWidth(partWidth));
        contentWidth = std::max(contentWidth, partWidth);
        y += part.rect.height() + 4;
    }
    _textRect = {};
    if (_jumbo > 0) {
        QFont font = context.theme.font(TextStyle::bodyLarge);
        // The painting works out this size again, and both must agree or the emoji no longer fit
        // the measured rectangle. Two emoji at a text scale of 1.5 give 78 px.
        font.setPixelSize(int(std::lround((_jumbo == 1 ? 64 : _jumbo == 2 ? 52 : 42) * context.textScale)));
        const int textWidth = QFontMetrics(font).horizontalAdvance(_message.text.toString().trimmed()) + 8;
        _textRect = QRect(0, y, std::min(inner, textWidth), int(std::ceil(font.pixelSize() * 1.2)));
        y += _textRect.height();
        const QFontMetrics footer(footerFont());
        // The 19 px hold the ticks and their gap as paintFooter draws them. The 16 px and 4 px are
        // the plate's inner margins, which paint takes off again on each side.
        const QSize plate(footer.horizontalAdvance(footerText()) + (_mine ? 19 : 0) + 16, footer.height() + 4);
        _footer = QRect(QPoint(0, y + 2), plate);
        contentWidth = std::max({contentWidth, _textRect.width(), plate.width()});
        y += plate.height() + 2;
    } else {
        // The text is laid out at the widest it may take, then again at the width it needs.
        _text->heightForWidth(inner);
        // The text is made at least as wide as the widest block above it, so that it and its
        // footer can use the whole content width.
        const int textWidth = std::max(_text->naturalWidth(), std::min(inner, contentWidth));
        const int textHeight = _text->heightForWidth(textWidth);
        _textRect = QRect(0, y, textWidth, textHeight);
        // The footer's place depends on how the text wraps, so it is read after the final height
        // call. It counts from the text's corner and is moved to content coordinates.
        _footer = _text->footerRect().translated(_textRect.topLeft());
        contentWidth = std::max(contentWidth, textWidth);
        y += textHeight;
    }

    const bool jumbo = _jumbo > 0;
    const int boxWidth = contentWidth + (jumbo ? 0 : 2 * padX);
    const int boxHeight = y + (jumbo ? 0 : 2 * padY);
    // The tail's room stays free even for bubbles without a tail, so all bubbles of a run line up.
    // In a 400 px row a box of mine 200 px wide starts at 400 - 8 - 10 - 200 = 182.
    const int left = _mine ? width - sideMargin - tailRoom - boxWidth : sideMargin + (avatarGap ? avatarColumn : 0) + tailRoom;
    const QRect surface(left, top, boxWidth, boxHeight);
    _content = jumbo ? surface : surface.adjusted(padX, padY, -padX, -padY);
    _bubble = jumbo ? QRect() : surface;
    _outline = jumbo ? QPainterPath() : _shape.outerPath(_bubble);
    // One more pixel on each side leaves room for the rim, whose stroke lies half outside the
    // outline.
    _surfaceRect = _outline.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    // The outline may have changed, so the kept picture is dropped and the next paint makes a new
    // one.
    _surface = {};
    // Up to here the rectangles count from the content's corner; paint, hitAt and items expect
    // them in row coordinates.
    _textRect.translate(_content.topLeft());
    _barRect.translate(_content.topLeft());
    for (AttachmentPart &part : _parts)
        part.rect.translate(_content.topLeft());
    _footer.translate(_content.topLeft());
    if (jumbo && _mine) {
        // Everything on my side: the emoji and the plate end at the right.
        _textRect.moveRight(_content.right());
        _footer.moveRight(_content.right());
    }
    // Only the bubble that shows the sender gets an avatar. The others keep the column empty and
    // so stay aligned with it.
    _avatar = avatarGap && _showSender ? QRect(sideMargin, surface.top(), 32, 32) : QRect();

    // QRect's bottom and right are the last pixels inside, one less than the edge, hence the added
    // 1 here and in the sums below.
    int bottom = surface.bottom() + 1;
    _pillRect = {};
    if (_pill) {
        const int pillWidth = std::min(_pill->naturalWidth(), maxBubble);
        const int pillHeight = _pill->heightForWidth(pillWidth);
        const int pillTop = bottom - 6;  // overlapping the bubble's lower edge
        _pillRect = _mine ? QRect(surface.right() + 1 - 10 - pillWidth, pillTop, pillWidth, pillHeight)
                          : QRect(surface.left() + 10, pillTop, pillWidth, pillHeight);
        bottom = std::max(bottom, _pillRect.bottom() + 1);
    }
    _failed = {};
    const QFontMetrics small(context.font(TextStyle::bodySmall));
    if (_mine && _message.sendState == SendState::failed) {
        _failed = QRect(sideMargin, bottom + 2, width - 2 * sideMargin - tailRoom, small.height() + 4 + buttonHeight);
        // Each action is named by its text's key; help and discarding are icon buttons, the others text buttons.
        QList<QString> actions;
        if (failedForSpace(_message))
            actions.append(QStringLiteral("send_free_space"));
        if (_setting.state->canRetry(_message))
            actions.append(QStringLiteral("retry"));
        actions.append(QStringLiteral("help"));
        actions.append(QStringLiteral("discard"));
        int right = _failed.right() + 1;
        // The buttons are placed from the right edge leftwards but put at the front of the list,
        // so _buttons reads from left to right. With retry, help and discard, the discard button
        // touches the right edge and help begins 64 px from it.
        for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
            const bool text = failedBarIcon(*it).isEmpty();
            const int buttonWidth = text ? small.horizontalAdvance(l10n::tr(context.locale, *it)) + 24 : buttonHeight;
            right -= buttonWidth;
            _buttons.prepend({QRect(right, _failed.bottom() + 1 - buttonHeight, buttonWidth, buttonHeight),
                              ChatRowHit{*it, {}}});
        }
        bottom = _failed.bottom() + 1;
    } else if (_mine && _message.sendState == SendState::pending && _message.waiting) {
        // The waiting notice borrows the failure bar's rectangle, without buttons. paintFailedBar
        // tells the two apart by the send state.
        _failed = QRect(sideMargin, bottom + 3, width - 2 * sideMargin - tailRoom, small.height());
        bottom = _failed.bottom() + 1;
    }
    _height = bottom + 1;
}

void MessageBubble::paint(QPainter &painter, const QRect &rect) {
    // A row painted at a width other than the measured one is laid out first. Its height may then
    // differ from the one heightForWidth last returned.
    if (rect.width() != _width)
        layout(rect.width());
    const ChatPieceContext &context = _setting.context;
    const toolkit::Theme &theme = context.theme;
    const QColor color = theme.dark() ? QColor(Qt::white) : theme.color(ColorRole::onSurface);
    const QColor footerColor = fadedColor(color, 0.7);
    painter.save();
    // The stored rectangles count from the row's corner. The backdrop also reads this shift from
    // the painter to find the bubble's place in the list.
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);

    if (!_bubble.isEmpty()) {
        if (_setting.backdrop)
            _setting.backdrop->paint(painter, _outline);
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        painter.drawPixmap(_surfaceRect.topLeft(), surface(ratio));
    }
    if (!_avatar.isEmpty()) {
        const QString name = context.people.name(_message.senderId);
        painter.setPen(Qt::NoPen);
        painter.setBrush(avatarColor(name));
        painter.drawEllipse(_avatar);
        painter.setFont(theme.font(TextStyle::labelLarge));
        painter.setPen(Qt::white);
        painter.drawText(_avatar, Qt::AlignCenter, avatarInitials(name));
    }

    // Walks down the sender, forward and quote blocks in the order layout stacked them, using the
    // heights stored there. A block added to one place must be added to the other; the parts below
    // have rectangles of their own.
    int y = _content.top();
    if (_showSender) {
        QFont font = context.font(TextStyle::labelLarge);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(senderColor(*_message.senderId, theme.dark()));
        painter.drawText(QRect(_content.left(), y, _content.width(), _senderHeight), Qt::AlignLeft | Qt::AlignTop,
                         QFontMetrics(font).elidedText(context.people.name(_message.senderId), Qt::ElideRight,
                                                       _content.width()));
        y += _senderHeight;
    }
    if (_forwardHeight > 0) {
        toolkit::paintIcon(painter, QRectF(_content.left(), y + 1, 14, 14), QStringLiteral("shortcut"), footerColor);
        QFont font = footerFont();
        font.setItalic(true);
        painter.setFont(font);
        painter.setPen(footerColor);
        painter.drawText(QRect(_content.left() + 18, y, _content.width() - 18, _forwardHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, l10n::tr(context.locale, QStringLiteral("forwarded")));
        y += _forwardHeight;
    }
    if (_quoteHeight > 0)
        paintQuote(painter, QRect(_content.left(), y, _content.width(), _quoteHeight - 4), color);
    if (_sendingBar)
        _sendingBar->paint(painter, _barRect);
    for (const AttachmentPart &part : _parts)
        part.piece().paint(painter, part.rect);
    if (_jumbo > 0) {
        QFont font = theme.font(TextStyle::bodyLarge);
        font.setPixelSize(int(std::lround((_jumbo == 1 ? 64 : _jumbo == 2 ? 52 : 42) * context.textScale)));
        toolkit::drawCentredText(painter, _textRect, _message.text.toString().trimmed(), font, color);
        const QColor plate = theme.color(_mine ? ColorRole::primaryContainer : ColorRole::surfaceContainerHigh);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(_footer, 10, 10);
        // The plate takes the container colour, which the bubble's text colour is not made for.
        const QColor ink = toolkit::legibleOn(footerColor, plate);
        paintFooter(painter, _footer.adjusted(8, 2, -8, -2), ink, ink);
    } else {
        _text->paint(painter, _textRect);
        paintFooter(painter, _footer, footerColor, color);
    }
    if (_cap) {
        // In front of the bubble, rising above its top edge: a picture made at the first paint and kept.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        painter.drawPixmap(_bubble.left(), _bubble.top() - _cap->above(), _cap->at(_bubble.width(), theme.dark(), ratio));
    }
    if (_pill)
        _pill->paint(painter, _pillRect);
    if (!_failed.isEmpty())
        paintFailedBar(painter);
    painter.restore();
}

const QPixmap &MessageBubble::surface(qreal devicePixelRatio) {
    // The picture is made again after a layout or when the pixel ratio differs, as it can between
    // two screens.
    if (!_surface.isNull() && _surface.devicePixelRatio() == devicePixelRatio)
        return _surface;
    // The pixmap is sized in device pixels: at a ratio of 2 a rectangle of 200 by 50 takes 400 by
    // 100.
    _surface = QPixmap(_surfaceRect.size() * devicePixelRatio);
    _surface.setDevicePixelRatio(devicePixelRatio);
    _surface.fill(Qt::transparent);
    QPainter painter(&_surface);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is in row coordinates while the pixmap begins at the corner of _surfaceRect, so
    // the painter is moved back by that corner.
    painter.translate(-_surfaceRect.topLeft());
    painter.fillPath(_outline, glassBubbleFill(_setting.context.theme.scheme(), _mine, _bubble));
    _shape.paintRim(painter, _bubble, _outline);
    return _surface;
}

void MessageBubble::paintQuote(QPainter &painter, const QRect &box, const QColor &color) const {
    const ChatPieceContext &context = _setting.context;
    const QColor accent = _mine ? color : context.theme.color(ColorRole::primary);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fadedColor(color, 0.08));
    painter.drawRoundedRect(box, 4, 4);
    painter.setBrush(accent);
    painter.drawRect(QRect(box.left(), box.top(), 3, box.height()));
    // Looked up at each paint, so the quote shows the quoted message as it is now. While it is not
    // found, the name is an ellipsis and the preview stays empty.
    const auto quoted = _setting.state->findMessage(_setting.conversation.id, *_message.replyToId());
    QString name = QStringLiteral("…");
    QString preview;
    if (quoted) {
        name = quoted->senderId == context.people.myId ? l10n::tr(context.locale, QStringLiteral("you"))
                                                       : context.people.name(quoted->senderId);
        preview = messagePreview(context.locale, context.people, *quoted, _setting.conversation);
    }
    QFont nameFont = footerFont();
    nameFont.setBold(true);
    const QRect inner = box.adjusted(9, 4, -6, -4);
    painter.setFont(nameFont);
    painter.setPen(accent);
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop,
                     QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, inner.width()));
    const QRect lines = inner.adjusted(0, QFontMetrics(nameFont).height(), 0, 0);
    toolkit::drawElidedLines(painter, lines, preview, context.font(TextStyle::bodyMedium), color, quoteLines);
}

// Goes from right to left, moving the right edge before each item, so an absent mark leaves no
// gap. In a box whose right edge is at 200, my ticks start at 185 and the text ends at 181; the
// timer and the star follow further left.
void MessageBubble::paintFooter(QPainter &painter, const QRect &box, const QColor &color, const QColor &ticks) const {
    painter.setFont(footerFont());
    int right = box.right() + 1;
    const qreal middle = box.center().y() + 0.5;
    if (_mine) {
        right -= 15;
        paintTicks(painter, QRectF(right, middle - 7.5, 15, 15),
                   tickState(_message, _setting.conversation, _setting.context.people.myId), ticks);
        right -= 4;
    }
    const QString text = footerText();
    const int textWidth = painter.fontMetrics().horizontalAdvance(text);
    right -= textWidth;
    painter.setPen(color);
    painter.drawText(QRect(right, box.top(), textWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (_message.expiresAt()) {
        right -= 16;
        toolkit::paintIcon(painter, QRectF(right, middle - 6.5, 13, 13), QStringLiteral("timer"), color);
    }
    if (_starred) {
        right -= 16;
        toolkit::paintIcon(painter, QRectF(right, middle - 6.5, 13, 13), QStringLiteral("star"), color);
    }
}

void MessageBubble::paintFailedBar(QPainter &painter) const {
    const ChatPieceContext &context = _setting.context;
    const toolkit::Theme &theme = context.theme;
    const QFont font = context.font(TextStyle::bodySmall);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    if (_message.sendState != SendState::failed) {
        painter.setPen(theme.color(ColorRole::onSurfaceVariant));
        painter.drawText(_failed, Qt::AlignRight | Qt::AlignTop, l10n::tr(context.locale, QStringLiteral("send_waiting")));
        return;
    }
    const QColor error = theme.color(ColorRole::error);
    const QString text =
        sendFailure(context.locale, _message.sendError()).value_or(l10n::tr(context.locale, QStringLiteral("send_failed")));
    // The 20 px taken off hold the icon to the left of the line, so a long error text is elided
    // before it can push the icon out of the bar.
    const int textWidth = std::min(metrics.horizontalAdvance(text) + 2, _failed.width() - 20);
    const QRect line(_failed.right() + 1 - textWidth, _failed.top(), textWidth, metrics.height());
    toolkit::paintIcon(painter, QRectF(line.left() - 20, line.center().y() - 8, 16, 16), QStringLiteral("error_outline"), error);
    painter.setPen(error);
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, textWidth));
    for (const auto &[box, hit] : _buttons) {
        if (const QString icon = failedBarIcon(hit.action); icon.isEmpty()) {
            painter.setPen(theme.color(ColorRole::primary));
            painter.drawText(box, Qt::AlignCenter, l10n::tr(context.locale, hit.action));
        } else {
            toolkit::paintIcon(painter, QRectF(box).adjusted(6, 6, -6, -6), icon, theme.color(ColorRole::onSurfaceVariant));
        }
    }
}

std::optional<QRect> MessageBubble::bubbleRect() const {
    // A message of nothing but big emoji has no surface: its content is its bubble.
    return _bubble.isEmpty() ? _content : _bubble;
}

ChatRowHit MessageBubble::hitAt(const QPoint &point) const {
    for (const auto &[box, hit] : _buttons)
        if (box.contains(point))
            return hit;
    // The reactions overlap the bubble's lower edge and are painted over it, so they are asked
    // before the parts beneath. Each piece gets the point relative to its own corner.
    if (_pill && _pillRect.contains(point))
        return _pill->hitAt(point - _pillRect.topLeft());
    for (const AttachmentPart &part : _parts)
        if (part.rect.contains(point))
            return part.piece().hitAt(point - part.rect.topLeft());
    if (_text && _textRect.contains(point))
        return _text->hitAt(point - _textRect.topLeft());
    return {};
}

QList<ChatRowItem> MessageBubble::items() const {
    QList<ChatRowItem> found;
    // Pieces report their items relative to themselves, and this moves them into the row. The
    // order of the calls gives the order of the items: attachments, text, reactions, then the
    // buttons, whose boxes are in row coordinates already.
    const auto add = [&found](const QList<ChatRowItem> &pieceItems, const QPoint &at) {
        for (ChatRowItem item : pieceItems) {
            item.rect.translate(at);
            found.append(std::move(item));
        }
    };
    for (const AttachmentPart &part : _parts)
        add(part.piece().items(), part.rect.topLeft());
    if (_text)
        add(_text->items(), _textRect.topLeft());
    if (_pill)
        add(_pill->items(), _pillRect.topLeft());
    for (const auto &[box, hit] : _buttons)
        found.append({box, hit, l10n::tr(_setting.context.locale, hit.action)});
    return found;
}

QString MessageBubble::accessibleText() const {
    QStringList parts;
    // The name is given even where the bubble does not show it, since a listener can't see which
    // run a message belongs to.
    if (!_mine && _message.senderId)
        parts.append(_setting.context.people.name(_message.senderId));
    for (const AttachmentPart &part : _parts)
        parts.append(part.piece().accessibleText());
    // Big emoji have no text piece, so their text comes from the message. An empty text is left
    // out when attachments have already been described.
    if (const QString text = _text ? _text->accessibleText() : _message.text.toString().trimmed(); !text.isEmpty() || _parts.empty())
        parts.append(text);
    parts.append(footerText());
    // The ticks of my own message say where it stands.
    if (_mine)
        parts.append(tickText(tickState(_message, _setting.conversation, _setting.context.people.myId),
                              _setting.context.locale));
    if (_pill)
        parts.append(_pill->accessibleText());
    return parts.join(QStringLiteral(", "));
}
