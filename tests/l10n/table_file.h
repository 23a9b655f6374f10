#pragma once

#include "l10n/translator.h"

#include <QSet>
#include <QStringList>

// A translation table file read strictly, so that the checks can see what the
// application's own loader forgives: duplicate keys and entries that are not text.
struct TableFile {
    bool readable = false;
    l10n::Table texts;
    QStringList duplicateKeys;
    QStringList nonTextKeys;
};

TableFile readTableFile(const QString &path);

// The placeholder names of a text ("{name}" gives "name").
QSet<QString> placeholdersOf(const QString &text);
