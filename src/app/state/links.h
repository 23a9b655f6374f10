#pragma once

#include "state/text_range.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The web links in a plain text ("http://", "https://" or "www." and what follows
// up to white space, "<", ">" or a quotation mark, without trailing punctuation),
// in order.
QList<TextRange> findLinks(const QString &text);

// The address to open for a found link: "https://" before a "www." link, the
// scheme lower-cased otherwise; none for text that is no address.
std::optional<QUrl> linkUri(const QString &link);
