#pragma once

#include <QList>
#include <QString>

// Whether the unit is a combining diacritical mark, which folding drops.
bool isCombiningMark(char16_t unit);

// Folding for search: case, accents, ligatures, the kind of white space and
// the typographic apostrophe do not matter. Each UTF-16 unit is folded alone:
// combining marks U+0300..U+036F are dropped; tab, line feed, carriage return,
// no-break and narrow no-break space become a space; other units (surrogates
// excepted) are lower-cased and plain letters replace accented ones.
QString foldForSearch(const QString &text);

// A folded text and, for each of its units, the index of the source unit it came from.
struct FoldedText {
    QString text;
    QList<qsizetype> sources;
};

FoldedText foldWithSources(const QString &text);
