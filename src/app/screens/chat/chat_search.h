#pragma once

#include "api/message.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The search inside one conversation: its hits, newest first, and the one in
// focus. Each operation answers the message to bring into view, if any.
class ChatSearch {
public:
    static constexpr qsizetype hitLimit = 1000;

    bool searching() const { return _searching; }
    const QString &text() const { return _text; }
    const QList<qint64> &hits() const { return _hits; }
    int hitIndex() const { return _hitIndex; }

    void start() { _searching = true; }
    // New text: the hits of the conversation's messages, the newest in focus.
    std::optional<qint64> run(const QList<Message> &messages, const QString &text, const QDateTime &now);
    // Moves the focus by `delta` hits (+1 older, -1 newer) while one lies there.
    std::optional<qint64> step(int delta);
    void close();

    // "2/5", "0/0" without hits; empty while the text is too short to search.
    QString counterText() const;
    bool canStepOlder() const { return _hitIndex + 1 < _hits.size(); }
    bool canStepNewer() const { return _hitIndex > 0; }

private:
    bool _searching = false;
    QString _text;
    QList<qint64> _hits;
    int _hitIndex = 0;
};
