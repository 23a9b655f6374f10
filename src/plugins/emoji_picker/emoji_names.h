#pragma once

#include "emoji_catalog.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The names and keywords of emoji in one language, from the CLDR annotations,
// and the search over them.
class EmojiNames {
public:
    // The names of the installed CLDR data in that language ("en", "de"...),
    // read once per language; empty for a language without data.
    static const EmojiNames &installed(const QString &language);
    // Reads annotation files (the plain and the derived ones) of one language.
    static EmojiNames fromFiles(const QStringList &paths);

    // The words by which an emoji is found, folded for search; none when the language has no name for it.
    QStringList termsOf(const QString &emoji) const;
    // The name a screen reader says, as the language writes it; empty when the language has none.
    QString spokenName(const QString &emoji) const { return _spoken.value(keyOf(emoji)); }

    // The emoji of the catalog whose name or keywords hold every word of
    // the query as the start of a word, in catalog order, those named by the
    // query first, then those whose name starts with it. Emoji without a name in this language
    // are found by their English name.
    QList<const CatalogEmoji *> search(const EmojiCatalog &catalog, const QString &query) const;

private:
    static QString keyOf(QString emoji);

    QHash<QString, QStringList> _terms;
    QHash<QString, QString> _spoken;
};
