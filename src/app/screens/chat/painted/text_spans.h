#pragma once

#include "state/text_range.h"

#include <QList>
#include <QString>
#include <QUrl>

// A link found in a message text that the reader may open: http, https and mailto addresses only; any other
// scheme stays plain text.
struct TextLink {
    TextRange range;
    QUrl url;

    bool operator==(const TextLink &) const = default;
};

QList<TextLink> openableLinks(const QString &text);

// One stretch of a message text with one look: inside a search hit (marked), inside a link (underlined, opens
// `link`), or neither. Stretches follow each other without gaps and cover the whole text.
struct TextSpan {
    TextRange range;
    bool hit = false;
    int link = -1;  // index into the links, -1 outside every link

    bool operator==(const TextSpan &) const = default;
};

// Cuts a text of `length` units at every border of a hit or a link (ranges reaching beyond the text are cut at
// its end). A stretch lies in a hit or a link when one covers it whole; the first such link wins.
QList<TextSpan> textSpans(qsizetype length, const QList<TextRange> &hits, const QList<TextLink> &links);
