#pragma once

#include "platform/emoji_picker.h"

#include <QList>
#include <QString>
#include <QStringList>

// One emoji that the picker offers: its text, its English name from the
// Unicode data, its tab, and its skin-tone variants (none for most).
struct CatalogEmoji {
    QString text;
    QString name;
    EmojiCategory category = EmojiCategory::smileys;
    QStringList variants;
};

// Every fully-qualified emoji of the Unicode emoji test data, in the data's
// order within each tab. An emoji with skin tones is one entry whose variants
// hold the toned forms; the skin-tone and hair-style components are building
// blocks of those forms and are not offered alone.
class EmojiCatalog {
public:
    // The catalog of the installed data; empty when the file cannot be read.
    static const EmojiCatalog &installed();
    // Reads a copy of the emoji test data.
    static EmojiCatalog fromFile(const QString &path);
    static EmojiCatalog fromText(QStringView text);

    const QList<CatalogEmoji> &emoji() const { return _emoji; }
    // The entries of one tab (never the recent tab), in order.
    QList<const CatalogEmoji *> inCategory(EmojiCategory category) const;

private:
    QList<CatalogEmoji> _emoji;
};

// Where Debian's unicode-data package puts the emoji test data.
QString installedEmojiTestPath();
