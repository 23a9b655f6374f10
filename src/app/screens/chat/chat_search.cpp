/*
 * Holds the ids found by the last run and an index into them, which a new run sets back to 0 and a
 * step moves only within the list.
 */
#include "screens/chat/chat_search.h"

#include "state/message_search.h"

std::optional<qint64> ChatSearch::run(const QList<Message> &messages, const QString &text, const QDateTime &now) {
    _text = text;
    _hits.clear();
    _hitIndex = 0;
    for (const MessageHit &hit : searchMessages({messages}, text, now, hitLimit))
        _hits.append(hit.message.id);
    if (_hits.isEmpty())
        return std::nullopt;
    return _hits.first();
}

std::optional<qint64> ChatSearch::step(int delta) {
    // With five hits and the index at 4, a step of +1 gives 5 and is refused, leaving the index
    // alone.
    const int next = _hitIndex + delta;
    if (next < 0 || next >= _hits.size())
        return std::nullopt;
    _hitIndex = next;
    return _hits.at(next);
}

void ChatSearch::close() {
    *this = ChatSearch();
}

QString ChatSearch::counterText() const {
    // Spaces around the text do not count: " a " has one character and shows no counter.
    if (_text.trimmed().size() < 2)
        return {};
    if (_hits.isEmpty())
        return QStringLiteral("0/0");
    return QStringLiteral("%1/%2").arg(_hitIndex + 1).arg(_hits.size());
}
