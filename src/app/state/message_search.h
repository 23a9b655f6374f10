#pragma once

#include "api/message.h"
#include "state/text_range.h"

#include <QDateTime>
#include <QList>
#include <QString>

// A message found by a search, with the first match in its text.
struct MessageHit {
    Message message;
    qsizetype start = 0;  // UTF-16 indexes into the message's text, end exclusive
    qsizetype end = 0;

    // The text around the match for a result row, white space runs made single
    // spaces, with "…" where the text was cut.
    struct Excerpt {
        QString before;
        QString match;
        QString after;
        bool operator==(const Excerpt &) const = default;
    };
    Excerpt excerpt() const;
};

// The stored, readable messages of the lists whose text holds the query
// (folded), newest first, at most limit of them. A query of fewer than two
// folded units finds nothing. now decides which messages have expired.
QList<MessageHit> searchMessages(const QList<QList<Message>> &lists, const QString &query, const QDateTime &now,
                                 qsizetype limit = 100);

// Every match of the query in one text, in order, for highlighting.
QList<TextRange> matchRanges(const QString &text, const QString &query);
