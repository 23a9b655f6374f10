#pragma once

#include <QHash>
#include <QString>

#include <functional>

// The translation of an interface text: its key in a language, with "{name}"
// parameters filled in. Given by the layer above, which holds the tables.
using TextLookup =
    std::function<QString(const QString &language, const QString &key, const QHash<QString, QString> &parameters)>;

// The text, or the key itself when no lookup is set.
inline QString lookUp(const TextLookup &lookup, const QString &language, const QString &key,
                      const QHash<QString, QString> &parameters = {}) {
    return lookup ? lookup(language, key, parameters) : key;
}
