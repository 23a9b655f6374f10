/*
 * Paints the rows of the chat list directly, without a widget per row, and tells the view how high
 * they are. paint takes the entry from the model and hands it to paintTile, paintHit or paintOther
 * according to its kind. The first two share avatar, which renders the avatar widgets into pixmaps
 * and keeps them for later repaints. Positions are fixed pixel offsets that depend on the heights
 * in rowHeight and the insets in sizeHint, so these have to be changed together.
 */
#include "screens/home/chat_tile_delegate.h"

#include "screens/home/chat_avatar_pictures.h"
#include "screens/home/chat_item_model.h"
#include "toolkit/elided_text.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/chat_list_parts.h"
#include "widgets/common.h"
#include "widgets/count_badge.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

QString elided(const QFont &font, const QString &text, int width) {
    // Callers subtract margins and the time's width from the row, which can go below zero in a
    // narrow pane; the clamp turns that into no room at all.
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

}  // namespace

// These are fixed heights for one line of layout each. For searchLimited the value is only a
// minimum, and for block the 0 is replaced in sizeHint by the height of the embedded widget.
int ChatTileDelegate::rowHeight(int kind) {
    switch (ChatItemKind(kind)) {
    case ChatItemKind::conversation:
        return 76;
    case ChatItemKind::hit:
        return 72;
    case ChatItemKind::searchHeader:
    case ChatItemKind::hitsHeader:
        return 40;
    case ChatItemKind::favoritesButton:
    case ChatItemKind::archivedRow:
        return 52;
    case ChatItemKind::searchLimited:
        return 36;
    case ChatItemKind::footer:
        return 48;
    case ChatItemKind::block:
        return 0;
    }
    // Reached when the int matches none of the kinds above, because the cast does not check it.
    return 48;
}

QSize ChatTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const int kind = index.data(ChatItemModel::KindRole).toInt();
    if (ChatItemKind(kind) == ChatItemKind::block) {
        // The view is found through the delegate's parent, so the delegate has to be created with
        // the view as parent. Otherwise, or before a widget is set for the index, the row has no
        // height.
        const auto *view = qobject_cast<const QAbstractItemView *>(parent());
        const QWidget *widget = view ? view->indexWidget(index) : nullptr;
        return {option.rect.width(), widget ? widget->sizeHint().height() : 0};
    }
    if (ChatItemKind(kind) == ChatItemKind::searchLimited) {
        // A note wraps over as many lines as its text needs.
        const auto *view = qobject_cast<const QAbstractItemView *>(parent());
        // The 48 are the 24 pixels that paintOther leaves free at each side. Both must agree, or
        // the text wraps differently from what was measured here.
        const int width = (view ? view->viewport()->width() : 360) - 48;
        const QFontMetrics metrics(Theme::current().font(TextStyle::bodySmall));
        // The height of 10000 just means no limit. The width does not go below 80, so that a very
        // narrow pane does not ask for an extremely tall row.
        const QRect needed = metrics.boundingRect(QRect(0, 0, std::max(width, 80), 10000), Qt::TextWordWrap,
                                                  index.data(Qt::DisplayRole).toString());
        // Three lines of 16 pixels need 48 and get a row of 72. The minimum of 36 takes effect
        // only when the text needs less than 12.
        return {option.rect.width(), std::max(rowHeight(kind), needed.height() + 24)};
    }
    return {option.rect.width(), rowHeight(kind)};
}

void ChatTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // The cast is unchecked, so the view must show a ChatItemModel directly. With a proxy model in
    // between, both the pointer and the row number would be wrong.
    const auto *model = static_cast<const ChatItemModel *>(index.model());
    const ChatListEntry &entry = model->entry(index.row());
    const bool hovered = option.state & QStyle::State_MouseOver;
    // The view uses one painter for many rows. Saving and restoring keeps the opacity, fonts and
    // pens set here from reaching the next row, also when paintTile returns early.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (entry.dimmed)
        painter->setOpacity(0.4);
    switch (entry.item.kind) {
    case ChatItemKind::conversation:
        paintTile(*painter, option.rect, model->tile(index.row()), hovered);
        break;
    case ChatItemKind::hit:
        paintHit(*painter, option.rect, model->hit(index.row()), hovered);
        break;
    default:
        paintOther(*painter, option.rect, entry, hovered);
    }
    painter->restore();
}

QPixmap ChatTileDelegate::avatar(const QString &name, qreal radius, bool group, bool system,
                                 std::optional<qint64> userId, qint64 conversationId, qint64 version, bool online,
                                 bool ephemeral) const {
    QPixmap photo;
    // A group's picture is looked up by the conversation and a direct chat's by the peer. The test
    // for group or userId is what makes dereferencing userId valid in the second case.
    if (_pictures && !system && (group || userId))
        photo = _pictures->picture(group, group ? conversationId : *userId, version);
    // The key holds what changes the drawing, including the dark theme. The version is absent
    // because a new photo brings another cacheKey, and so the face drawn before the photo was
    // available is not reused afterwards.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                            .arg(name)
                            .arg(radius)
                            .arg(group)
                            .arg(system)
                            .arg(userId.value_or(0))
                            .arg(conversationId)
                            .arg(online)
                            .arg(ephemeral)
                            .arg(Theme::current().dark())
                            .arg(photo.cacheKey());
    if (const auto found = _avatars.constFind(key); found != _avatars.constEnd())
        return *found;
    // Drawn without the widget's background, so that the row's shows through.
    const auto draw = [](QWidget &widget) {
        // The pixmap is made in device pixels and marked with the ratio: at a ratio of 2 a widget
        // of 60 becomes 120 pixels that are still painted as 60, and stay sharp.
        const qreal ratio = qApp->devicePixelRatio();
        QPixmap picture(widget.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        widget.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        return picture;
    };
    QPixmap picture;
    // Only a fallback for an avatar widget without a valid size hint; a radius of 26 gives 60.
    const int side = int(radius * 2) + 8;
    if (system) {
        QuorinAvatar face(int(radius * 2), true, QuorinFace::system);
        face.resize(int(radius * 2), int(radius * 2));
        picture = draw(face);
    } else {
        AvatarSpec spec;
        spec.name = name;
        spec.radius = radius;
        spec.group = group;
        spec.userId = userId;
        spec.conversationId = conversationId;
        if (online)
            spec.online = true;
        spec.ephemeral = ephemeral;
        spec.picture = photo;
        Avatar widget(spec);
        widget.resize(widget.sizeHint().isValid() ? widget.sizeHint() : QSize(side, side));
        picture = draw(widget);
    }
    // The cache is emptied as a whole once it has passed 512 pictures. Pixmaps are implicitly
    // shared, so copies already returned remain valid.
    if (_avatars.size() > 512)
        _avatars.clear();
    _avatars.insert(key, picture);
    return picture;
}

void ChatTileDelegate::paintTile(QPainter &painter, const QRect &box, const TileView &tile, bool hovered) const {
    const Theme &theme = Theme::current();
    const QColor primary = theme.color(ColorRole::primary);
    QColor background = Qt::transparent;
    // Selected wins over open, and open over hovered. A tile that is merely selectable holds false
    // and falls through to the other two.
    if (tile.selected.value_or(false))
        background = theme.color(ColorRole::secondaryContainer);
    else if (tile.open)
        background = theme.color(ColorRole::surfaceContainerHigh);
    else if (hovered)
        background = theme.color(ColorRole::surfaceContainerLow);
    // Skips the fill for the transparent default, whose alpha is 0.
    if (background.alpha())
        painter.fillRect(box, background);

    int left = box.left() + 12;
    // Having a value means that a selection is running, so the tick's place is drawn for
    // unselected tiles too, and their content moves 36 pixels to the right with the others.
    if (tile.selected) {
        paintSelectionTick(painter, QRectF(left, box.center().y() - 13, 26, 26), *tile.selected);
        left += 36;
    }
    const QPixmap face = avatar(tile.title, 26, tile.group, tile.system, tile.peerId, tile.conversationId,
                                tile.avatarVersion, tile.online, tile.ephemeral);
    // size() counts device pixels. Dividing by the ratio gives the logical size that the painter's
    // coordinates use, without which the face would sit too high on a dense screen.
    const QSizeF faceSize = QSizeF(face.size()) / face.devicePixelRatio();
    painter.drawPixmap(QPointF(left, box.center().y() - faceSize.height() / 2), face);
    // The avatar's diameter of 52 and a gap of 12 put the text 76 pixels from the row's left edge,
    // or 112 during a selection.
    left += 52 + 12;

    const int right = box.right() - 14;
    painter.setPen(QPen(theme.color(ColorRole::outlineVariant), 0.6));
    // The line starts at the text column and leaves the avatar free. bottom() is the last pixel
    // row inside the box, and the added half runs the line through its middle.
    painter.drawLine(QPointF(left, box.bottom() + 0.5), QPointF(box.right(), box.bottom() + 0.5));

    // First row: title, time.
    QFont small = theme.font(TextStyle::bodySmall);
    if (tile.timeEmphasis)
        small.setWeight(QFont::DemiBold);
    // Measured after the weight is set, since the heavier font is wider and the time would
    // otherwise be cut.
    const int timeWidth = tile.time.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(tile.time);
    const int top = box.top() + 14;
    QFont title = theme.font(TextStyle::bodyLarge);
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(theme.color(ColorRole::onSurface));
    // The time keeps its full width and the title gives way. In a row 360 wide starting at 0,
    // right is 345 and left 76, so a time of 40 leaves 221 for the title.
    const int titleWidth = right - left - timeWidth - 8;
    painter.drawText(QRect(left, top, titleWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     elided(title, tile.title, titleWidth));
    if (!tile.time.isEmpty()) {
        painter.setFont(small);
        painter.setPen(tile.timeEmphasis ? primary : theme.color(ColorRole::onSurfaceVariant));
        painter.drawText(QRect(right - timeWidth, top, timeWidth, 22), Qt::AlignRight | Qt::AlignVCenter, tile.time);
    }

    // Second row: preview, bell, badge.
    int previewRight = right;
    // The second row starts 38 pixels below the top, which leaves the other 38 of the tile's 76
    // for two lines of preview.
    const int secondTop = top + 24;
    // Badge and bell are placed from the right, and each moves previewRight by its width and gap.
    // A badge 20 wide takes 26 and the bell 22, so the preview loses 48 with both.
    if (tile.unread > 0) {
        const int width = countBadgeSize(tile.unread, 20).width();
        paintCountBadge(painter, QRectF(previewRight - width, secondTop + 1, width, 20), tile.unread, tile.muted);
        previewRight -= width + 6;
    }
    if (tile.muted) {
        toolkit::paintIcon(painter, QRectF(previewRight - 18, secondTop + 2, 18, 18), QStringLiteral("notifications_off"),
                           theme.color(ColorRole::onSurfaceVariant));
        previewRight -= 22;
    }
    QFont body = theme.font(TextStyle::bodyMedium);
    int x = left;
    const int width = previewRight - left - 4;
    if (!tile.typing.isEmpty()) {
        body.setItalic(true);
        painter.setFont(body);
        painter.setPen(primary);
        painter.drawText(QRect(x, secondTop, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
                         elided(body, tile.typing, width));
        // The typing notice replaces ticks, sender and preview, so nothing after this point may be
        // needed for a typing chat.
        return;
    }
    painter.setFont(body);
    const int lineHeight = QFontMetrics(body).lineSpacing();
    if (tile.status) {
        paintTicks(painter, QRectF(x, secondTop + 1, 18, 18), *tile.status,
                   *tile.status == TickState::failed ? theme.color(ColorRole::error)
                                                     : theme.color(ColorRole::onSurfaceVariant));
        x += 20;
    }
    if (!tile.sender.isEmpty()) {
        // A long name gets at most half of the width, so that some of the message remains readable
        // beside it.
        const int senderWidth = std::min(QFontMetrics(body).horizontalAdvance(tile.sender) + 2, width / 2);
        painter.setPen(theme.color(ColorRole::onSurface));
        painter.drawText(QRect(x, secondTop, senderWidth, lineHeight), Qt::AlignLeft | Qt::AlignTop,
                         elided(body, tile.sender, senderWidth));
        x += senderWidth;
    }
    if (!tile.previewIcon.isEmpty()) {
        toolkit::paintIcon(painter, QRectF(x, secondTop + 2, 16, 16), tile.previewIcon,
                           theme.color(ColorRole::onSurfaceVariant));
        x += 18;
    }
    // The first line goes beside the marks, so the preview keeps to one line
    // when marks stand before it, else two.
    const int lines = x == left ? 2 : 1;
    // The width is taken from the current x, after ticks, sender and icon have moved it, and ends
    // 4 pixels before the bell or badge.
    toolkit::drawElidedLines(painter, QRectF(x, secondTop, previewRight - x - 4, lineHeight * lines), tile.preview, body,
                             theme.color(ColorRole::onSurfaceVariant), lines);
}

void ChatTileDelegate::paintHit(QPainter &painter, const QRect &box, const HitView &hit, bool hovered) const {
    const Theme &theme = Theme::current();
    if (hovered)
        painter.fillRect(box, theme.color(ColorRole::surfaceContainerLow));
    // Hits have a smaller face of radius 20 and pass false for online and ephemeral, so those
    // marks are not asked for here.
    const QPixmap face = avatar(hit.title, 20, hit.group, false, hit.peerId, hit.conversationId, hit.avatarVersion, false,
                                false);
    const QSizeF faceSize = QSizeF(face.size()) / face.devicePixelRatio();
    painter.drawPixmap(QPointF(box.left() + 16, box.center().y() - faceSize.height() / 2), face);
    // The face's margin of 16, its diameter of 40 and a gap of 16 put the text at 72.
    const int left = box.left() + 16 + 40 + 16;
    QFont small = theme.font(TextStyle::bodySmall);
    const int timeWidth = QFontMetrics(small).horizontalAdvance(hit.time);
    const int right = box.right() - 16;
    QFont title = theme.font(TextStyle::bodyLarge);
    painter.setFont(title);
    painter.setPen(theme.color(ColorRole::onSurface));
    painter.drawText(QRect(left, box.top() + 10, right - left - timeWidth - 8, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     elided(title, hit.title, right - left - timeWidth - 8));
    painter.setFont(small);
    painter.setPen(theme.color(ColorRole::onSurfaceVariant));
    painter.drawText(QRect(right - timeWidth, box.top() + 10, timeWidth, 22), Qt::AlignRight | Qt::AlignVCenter,
                     hit.time);
    // The excerpt: sender, text before, the match in bold primary, the rest.
    QFont body = theme.font(TextStyle::bodyMedium);
    QFont bold = body;
    bold.setWeight(QFont::Bold);
    const QString text = hit.sender + hit.excerpt.before + hit.excerpt.match + hit.excerpt.after;
    QTextLayout layout(text, body);
    QTextCharFormat matchFormat;
    matchFormat.setFont(bold);
    matchFormat.setForeground(theme.color(ColorRole::primary));
    // The range counts in the joined text, so it must follow the order in which the parts were
    // joined. With the sender "you : " of 6 characters and 4 characters before the match, the bold
    // part starts at 10.
    layout.setFormats({{int(hit.sender.size() + hit.excerpt.before.size()), int(hit.excerpt.match.size()), matchFormat}});
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Lines can only be created between beginLayout and endLayout, and the layout must be ended
    // before it is drawn.
    layout.beginLayout();
    qreal y = 0;
    // At most two lines are laid out to fit the row. Text beyond them gets no line and is not
    // painted, and a shorter text ends the loop through the invalid line.
    for (int line = 0; line < 2; ++line) {
        QTextLine next = layout.createLine();
        if (!next.isValid())
            break;
        next.setLineWidth(right - left);
        // Positions are relative to the point given to draw, so y starts at 0 and not at the row's
        // top.
        next.setPosition(QPointF(0, y));
        y += next.height();
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(left, box.top() + 34));
}

void ChatTileDelegate::paintOther(QPainter &painter, const QRect &box, const ChatListEntry &entry,
                                  bool hovered) const {
    const Theme &theme = Theme::current();
    switch (entry.item.kind) {
    case ChatItemKind::searchHeader:
    case ChatItemKind::hitsHeader: {
        QFont font = theme.font(TextStyle::labelLarge);
        painter.setFont(font);
        painter.setPen(theme.color(ColorRole::primary));
        // The inset of 8 at the top alone moves the centred text down, closer to the rows it
        // heads.
        painter.drawText(box.adjusted(16, 8, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, entry.text);
        break;
    }
    case ChatItemKind::favoritesButton: {
        painter.setFont(theme.font(TextStyle::labelLarge));
        painter.setPen(theme.color(ColorRole::primary));
        painter.drawText(box, Qt::AlignCenter, entry.text);
        break;
    }
    case ChatItemKind::archivedRow: {
        if (hovered)
            painter.fillRect(box, theme.color(ColorRole::surfaceContainerLow));
        // The icon's centre lies at 26 + 12 = 38, the same as that of a tile's avatar at 12 + 26,
        // and the label's inset of 76 matches the tile's text column.
        toolkit::paintIcon(painter, QRectF(box.left() + 26, box.center().y() - 12, 24, 24), QStringLiteral("archive"),
                           theme.color(ColorRole::onSurfaceVariant));
        painter.setFont(theme.font(TextStyle::bodyLarge));
        painter.setPen(theme.color(ColorRole::onSurface));
        // The 64 pixels at the right are kept free for the number or badge, so a long label is
        // shortened before it reaches them.
        const QRect label = box.adjusted(76, 0, -64, 0);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                         elided(painter.font(), entry.text, label.width()));
        // The number of archived chats, or a muted badge of those with unread messages.
        const QString count = countBadgeText(entry.badge > 0 ? entry.badge : entry.item.count);
        if (entry.badge > 0) {
            const int width = countBadgeSize(entry.badge, 20).width();
            paintCountBadge(painter, QRectF(box.right() - 16 - width, box.center().y() - 10, width, 20), entry.badge, true);
        } else {
            painter.setFont(theme.font(TextStyle::bodySmall));
            painter.setPen(theme.color(ColorRole::onSurfaceVariant));
            painter.drawText(box.adjusted(0, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter, count);
        }
        break;
    }
    case ChatItemKind::searchLimited:
        painter.setFont(theme.font(TextStyle::bodySmall));
        painter.setPen(theme.color(ColorRole::onSurfaceVariant));
        painter.drawText(box.adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap, entry.text);
        break;
    // Nothing is painted for these: a footer is just empty space, and a block is covered by the
    // widget that the view holds for its index.
    case ChatItemKind::footer:
    case ChatItemKind::block:
    default:
        break;
    }
}
