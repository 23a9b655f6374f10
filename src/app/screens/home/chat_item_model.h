#pragma once

#include "screens/chat/painted/status_ticks.h"
#include "screens/home/chat_list_model.h"

#include <QAbstractListModel>
#include <QHash>

#include <functional>

#include <optional>

// What a conversation tile shows, worked out from the state when the list is built.
struct TileView {
    qint64 conversationId = 0;
    QString title;
    bool group = false;
    bool system = false;
    std::optional<qint64> peerId;
    qint64 avatarVersion = 0;  // of the peer, or of the group; 0: no photo
    bool online = false;
    bool ephemeral = false;
    QString time;          // empty: no time label
    bool timeEmphasis = false;
    QString typing;        // the typing line; when set it is the whole preview
    std::optional<TickState> status;  // the bubble's ticks of the user's own last message
    QString sender;        // "name : " of a group member's message
    QString previewIcon;
    QString preview;
    int unread = 0;
    bool muted = false;
    bool open = false;
    std::optional<bool> selected;  // none while the list is not selecting
    bool operator==(const TileView &) const = default;
};

// What a message hit row shows.
struct HitView {
    qint64 conversationId = 0;
    qint64 messageId = 0;
    QString title;
    bool group = false;
    std::optional<qint64> peerId;
    qint64 avatarVersion = 0;
    QString sender;  // "You : ", "name : " or empty
    MessageHit::Excerpt excerpt;
    QString time;
    bool operator==(const HitView &) const = default;
};

// One row of the list: the item, and for the other kinds `text` (a heading,
// the archived row's label, a note). `badge` is the archived row's count of
// chats with unread messages (0: the plain number of archived chats).
struct ChatListEntry {
    ChatItem item;
    QString text;
    int badge = 0;
    bool dimmed = false;  // shown at 40 % and inert while selecting
    bool operator==(const ChatListEntry &) const = default;
};

// The rows of the conversation list. `setEntries` turns the current rows into
// the new ones by removing, inserting and moving rows, never by a reset, so
// the view keeps its scroll position and hover across rebuilds. What a tile
// or a hit shows is worked out when it is painted, from the sources given
// with the rows, and kept until the next rows come: a change of the state
// costs the order of the rows, not a tile for each of thousands.
class ChatItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, KindRole, IdRole };
    using TileSource = std::function<TileView(qint64 conversationId)>;
    using HitSource = std::function<HitView(qint64 conversationId, qint64 messageId)>;

    using QAbstractListModel::QAbstractListModel;

    // The new rows; every row's content is reported as changed.
    void setEntries(const QList<ChatListEntry> &entries, TileSource tiles = {}, HitSource hits = {});
    const ChatListEntry &entry(int row) const { return _entries.at(row); }
    const QList<ChatListEntry> &entries() const { return _entries; }
    const TileView &tile(int row) const;
    const HitView &hit(int row) const;
    // The row of a key, or -1.
    int rowOf(const QString &key) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void arrange(const QList<ChatListEntry> &entries);

    QList<ChatListEntry> _entries;
    TileSource _tiles;
    HitSource _hits;
    mutable QHash<qint64, TileView> _tileMemo;
    mutable QHash<QString, HitView> _hitMemo;
};
