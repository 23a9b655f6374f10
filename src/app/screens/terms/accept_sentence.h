#pragma once

#include <QList>
#include <QString>

// The acceptance sentence of the terms: the translated "terms_accept" cut at
// its markers {terms} and {privacy}. No display needed.
struct AcceptPiece {
    QString text;      // the plain text, or the marker's document kind
    bool link = false; // a marker: `text` is "terms" or "privacy"
};
QList<AcceptPiece> acceptPieces(const QString &sentence);

// The text of a document's link inside the sentence: its title with the
// first character in lower case, except in German.
QString acceptLinkText(const QString &title, const QString &language);

// Whether a window leaves room to pin the terms' buttons below the text: its
// height in text units (divided by the text scale) is at least 560.
bool roomyHeight(int height, qreal textScale);
