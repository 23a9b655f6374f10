/*
 * Turns CLDR annotation files into two tables, one of folded search terms and one of names to be
 * spoken, and ranks catalog emoji against a query. Both tables use keyOf() for storing and for
 * lookup, so an emoji is found with or without its presentation selector. Terms and queries go
 * through the same fold(), which is what lets them be compared directly. A language is parsed on
 * its first use and then stays in memory.
 */
#include "emoji_names.h"

#include <QFile>
#include <QMutex>
#include <QXmlStreamReader>

#include <map>

namespace {

constexpr char16_t presentationSelector = 0xFE0F;

QString annotationPath(const QString &folder, const QString &language) {
    return QStringLiteral("/usr/share/unicode/cldr/common/%1/%2.xml").arg(folder, language);
}

// Whether each word of the query starts a word of the terms.
bool matches(const QStringList &terms, const QStringList &words) {
    // The words may be met by different terms and in any order: "fa smi" matches the term "smiling
    // face". An empty word list would match everything, so search() returns before it gets here.
    for (const QString &word : words) {
        bool found = false;
        for (const QString &term : terms) {
            for (const QStringView part : QStringView(term).split(u' ', Qt::SkipEmptyParts)) {
                if (part.startsWith(word)) {
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
        if (!found)
            return false;
    }
    return true;
}

// Folds a text for search: lower case, without accents.
QString fold(const QString &text) {
    QString folded;
    // Decomposing first splits an accented letter into its base and a combining mark, and the mark
    // is then dropped: "Café" becomes "cafe".
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c.toLower());
    return folded.simplified();
}

}  // namespace

EmojiNames EmojiNames::fromFiles(const QStringList &paths) {
    EmojiNames names;
    for (const QString &path : paths) {
        QFile file(path);
        // A file that cannot be opened is skipped, so a language without data ends up with empty
        // tables.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"annotation")
                continue;
            // The attributes are read before readElementText(), which moves the reader on to the
            // end of the element.
            const QString key = keyOf(xml.attributes().value(QLatin1String("cp")).toString());
            const bool spoken = xml.attributes().value(QLatin1String("type")) == QLatin1String("tts");
            const QString text = xml.readElementText();
            QStringList &terms = names._terms[key];
            if (spoken) {
                names._spoken.insert(key, text);
                // The spoken name goes first: it is what a search by name starts with.
                terms.prepend(fold(text));
            } else {
                for (const QString &keyword : text.split(u'|', Qt::SkipEmptyParts))
                    terms.append(fold(keyword));
            }
        }
    }
    return names;
}

const EmojiNames &EmojiNames::installed(const QString &language) {
    static QMutex mutex;
    // Map nodes stay where they are when others are inserted, so references handed out earlier
    // remain valid as more languages load.
    static std::map<QString, EmojiNames> loaded;
    const QMutexLocker lock(&mutex);
    auto found = loaded.find(language);
    if (found == loaded.end()) {
        const QStringList paths{annotationPath(QStringLiteral("annotations"), language),
                                annotationPath(QStringLiteral("annotationsDerived"), language)};
        found = loaded.emplace(language, fromFiles(paths)).first;
    }
    return found->second;
}

// CLDR spells emoji without the emoji presentation selector.
QString EmojiNames::keyOf(QString emoji) { return emoji.remove(QChar(presentationSelector)); }

QStringList EmojiNames::termsOf(const QString &emoji) const { return _terms.value(keyOf(emoji)); }

QList<const CatalogEmoji *> EmojiNames::search(const EmojiCatalog &catalog, const QString &query) const {
    const QString folded = fold(query);
    const QStringList words = folded.split(u' ', Qt::SkipEmptyParts);
    // Exact names first, then names that start with the query, then the other matches.
    QList<const CatalogEmoji *> tiers[3];
    if (words.isEmpty())
        return {};
    for (const CatalogEmoji &one : catalog.emoji()) {
        // This is a copy, so the fallback name added below serves this search only and is not
        // stored.
        QStringList terms = termsOf(one.text);
        if (terms.isEmpty())
            terms.append(fold(one.name));
        // Only the first term decides the two upper tiers. For "cat", a first term "cat" is exact,
        // "cat face" comes next, and "grinning cat" falls to the word match.
        if (terms.first() == folded)
            tiers[0].append(&one);
        else if (terms.first().startsWith(folded))
            tiers[1].append(&one);
        else if (matches(terms, words))
            tiers[2].append(&one);
    }
    return tiers[0] + tiers[1] + tiers[2];
}
