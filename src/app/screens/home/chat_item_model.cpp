/*
 * Brings the rows in step with a new list by small row operations, and works out tile and hit
 * contents on demand. The new sources are set and both memos emptied before the rows are
 * rearranged, since a view may ask for data in the middle of that; one change signal then covers
 * all rows. The memos go by conversation id and item key, not by row number, so moves leave them
 * valid.
 */
#include "screens/home/chat_item_model.h"

#include <QSet>

void ChatItemModel::setEntries(const QList<ChatListEntry> &entries, TileSource tiles, HitSource hits) {
    _tiles = std::move(tiles);
    _hits = std::move(hits);
    _tileMemo.clear();
    _hitMemo.clear();
    arrange(entries);
    if (!_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_entries.size()) - 1));
}

// The reference points into the memo. Looking up another tile may insert there and move the stored
// values, so use it before that or copy it.
const TileView &ChatItemModel::tile(int row) const {
    const qint64 id = _entries.at(row).item.id;
    auto found = _tileMemo.find(id);
    if (found == _tileMemo.end())
        found = _tileMemo.insert(id, _tiles ? _tiles(id) : TileView{});
    return *found;
}

const HitView &ChatItemModel::hit(int row) const {
    const ChatItem &item = _entries.at(row).item;
    auto found = _hitMemo.find(item.key);
    if (found == _hitMemo.end())
        found = _hitMemo.insert(item.key, _hits ? _hits(item.id, item.messageId) : HitView{});
    return *found;
}

// With A B C D shown and C A E D wanted, B is removed, C moves above A, and E is inserted before
// D. Keys must be unique within the new list.
void ChatItemModel::arrange(const QList<ChatListEntry> &entries) {
    // Rows whose key is gone, removed in runs from the end.
    QSet<QString> wanted;
    wanted.reserve(entries.size());
    for (const ChatListEntry &entry : entries)
        wanted.insert(entry.item.key);
    // Going from the end keeps the indexes of the rows still to be checked unchanged.
    for (int row = int(_entries.size()) - 1; row >= 0;) {
        if (wanted.contains(_entries[row].item.key)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !wanted.contains(_entries[first - 1].item.key))
            --first;
        beginRemoveRows({}, first, row);
        _entries.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }

    // Then row by row: keep, move up from below, or insert a run of new rows.
    QSet<QString> present;
    present.reserve(_entries.size());
    for (const ChatListEntry &entry : std::as_const(_entries))
        present.insert(entry.item.key);
    // Rows above this one already match the new list; those from here on are old rows still to be
    // placed.
    for (int row = 0; row < entries.size();) {
        const ChatListEntry &next = entries[row];
        if (!present.contains(next.item.key)) {
            int last = row;
            while (last + 1 < entries.size() && !present.contains(entries[last + 1].item.key))
                ++last;
            beginInsertRows({}, row, last);
            _entries.insert(row, last - row + 1, ChatListEntry{});
            // Filled before endInsertRows, so views told of the new rows do not find blank
            // entries.
            for (int i = row; i <= last; ++i)
                _entries[i] = entries[i];
            endInsertRows();
            row = last + 1;
            continue;
        }
        if (_entries[row].item.key != next.item.key) {
            int from = row + 1;
            // Needs no end check while keys are unique: the key is present and not yet placed, so
            // it lies further down.
            while (_entries[from].item.key != next.item.key)
                ++from;
            beginMoveRows({}, from, from, {}, row);
            _entries.move(from, row);
            endMoveRows();
        }
        // The key is the same, but text, badge or dimming may differ; setEntries signals that
        // change afterwards.
        _entries[row] = next;
        ++row;
    }
}

int ChatItemModel::rowOf(const QString &key) const {
    for (int row = 0; row < _entries.size(); ++row)
        if (_entries[row].item.key == key)
            return row;
    return -1;
}

int ChatItemModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_entries.size()); }

QVariant ChatItemModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= _entries.size())
        return {};
    const ChatListEntry &entry = _entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (entry.item.kind) {
        case ChatItemKind::conversation:
            return tile(index.row()).title;
        case ChatItemKind::hit:
            return hit(index.row()).title;
        default:
            return entry.text;
        }
    case KeyRole:
        return entry.item.key;
    case KindRole:
        return int(entry.item.kind);
    case IdRole:
        return entry.item.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatItemModel::roleNames() const {
    return {{Qt::DisplayRole, "display"}, {KeyRole, "key"}, {KindRole, "kind"}, {IdRole, "id"}};
}
