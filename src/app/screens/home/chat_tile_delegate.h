#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

class ChatAvatarPictures;

struct TileView;
struct HitView;
struct ChatListEntry;

// Paints the rows of the conversation list (tiles, message hits, headings,
// the archived row, notes) from the model's entries. Avatars are drawn once
// per look and kept; with pictures, a row shows the photo once it is loaded.
class ChatTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setPictures(ChatAvatarPictures *pictures) { _pictures = pictures; }

    // Row heights by kind; tiles are all the same height.
    static int rowHeight(int kind);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A widget in a row covers the whole row.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override {
        editor->setGeometry(option.rect);
    }

private:
    void paintTile(QPainter &painter, const QRect &box, const TileView &tile, bool hovered) const;
    void paintHit(QPainter &painter, const QRect &box, const HitView &hit, bool hovered) const;
    void paintOther(QPainter &painter, const QRect &box, const ChatListEntry &entry, bool hovered) const;
    QPixmap avatar(const QString &name, qreal radius, bool group, bool system, std::optional<qint64> userId,
                   qint64 conversationId, qint64 version, bool online, bool ephemeral) const;

    mutable QHash<QString, QPixmap> _avatars;
    QPointer<ChatAvatarPictures> _pictures;
};
