#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

namespace l10n {

// Placeholder values of one lookup, applied in this order.
using Params = QList<std::pair<QString, QString>>;
// One language's texts by key.
using Table = QHash<QString, QString>;

// Looks texts up in the translation tables: the table of the language asked
// for, then the French base table, then the key itself. French texts get their
// "de" and "que" elided before a value that starts with a vowel.
class Translator {
public:
    // `tables` maps a language code to its table; "fr" is the base.
    explicit Translator(QHash<QString, Table> tables);
    // The tables of `languages`, each read by `read` the first time a lookup
    // needs it (once, whichever thread looks up).
    Translator(const QStringList &languages, std::function<Table(const QString &language)> read);
    ~Translator();

    // The tables compiled into the application (each read on first use).
    static const Translator &shared();

    QString text(const QString &language, const QString &key, const Params &params = {}) const;
    // The text of `key` in `language`, else in French; none when neither holds it.
    const QString *find(const QString &language, const QString &key) const;
    bool hasBase(const QString &key) const;

private:
    struct Tables;

    // The language's table, read now if it was not yet; none for a language without one.
    const Table *table(const QString &language) const;

    std::unique_ptr<Tables> _tables;
};

// "de {name}" -> "d'{name}" and "que {name}" -> "qu'{name}" when `value`
// starts with a vowel; the placeholder stays for the caller to fill.
QString elide(const QString &text, const QString &name, const QString &value);

}  // namespace l10n
