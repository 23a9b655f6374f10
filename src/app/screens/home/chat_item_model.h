#pragma once

#include "screens/home/chat_list_model.h"

#include <QAbstractListModel>

#include <optional>

// What a conversation tile shows, worked out from the state when the list is built.
struct TileView {
    qint64 conversationId = 0;
    QString title;
    bool group = false;
    bool system = false;
    std::optional<qint64> peerId;
    bool online = false;
    bool ephemeral = false;
    QString time;          // empty: no time label
    bool timeEmphasis = false;
    QString typing;        // the typing line; when set it is the whole preview
    QString statusIcon;    // delivery mark of the user's own message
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
    QString sender;  // "You : ", "name : " or empty
    MessageHit::Excerpt excerpt;
    QString time;
    bool operator==(const HitView &) const = default;
};

// One row of the list with what it shows: the tile or hit for those kinds,
// else `text` (a heading, the archived row's label, a note).
struct ChatListEntry {
    ChatItem item;
    TileView tile;
    HitView hit;
    QString text;
    bool dimmed = false;  // shown at 40 % and inert while selecting
    bool operator==(const ChatListEntry &) const = default;
};

// The rows of the conversation list. `setEntries` turns the current rows into
// the new ones by removing, inserting and moving rows and reporting changed
// ones, never by a reset, so the view keeps its scroll position, selection
// and hover across rebuilds.
class ChatItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, KindRole, IdRole };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(const QList<ChatListEntry> &entries);
    const ChatListEntry &entry(int row) const { return _entries.at(row); }
    const QList<ChatListEntry> &entries() const { return _entries; }
    // The row of a key, or -1.
    int rowOf(const QString &key) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<ChatListEntry> _entries;
};
