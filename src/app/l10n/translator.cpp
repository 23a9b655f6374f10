/*
 * Looks texts up by language and key and loads each table on its first use. text and find reach
 * the tables through table(), which guards each load with call_once, so concurrent lookups share
 * one read. The slots are fixed at construction and a table is not changed once read, so the
 * pointers handed out stay valid as long as the Translator lives.
 */
#include "l10n/translator.h"

#include "l10n/translation_tables.h"

#include <QRegularExpression>

#include <map>
#include <mutex>

namespace l10n {

namespace {
const QString base = QStringLiteral("fr");

const QRegularExpression &startingVowel() {
    static const QRegularExpression pattern(
        QStringLiteral("^[AEIOUYaeiouyÀÂÄÉÈÊËÎÏÔÖÙÛÜàâäéèêëîïôöùûü]"));
    return pattern;
}
}  // namespace

struct Translator::Tables {
    struct Slot {
        std::once_flag read;
        Table table;
    };

    std::function<Table(const QString &)> read;
    // One slot a language, made at construction: lookups only read the map.
    std::map<QString, Slot> slots;
};

Translator::Translator(QHash<QString, Table> tables)
    : Translator(tables.keys(), [tables](const QString &language) { return tables.value(language); }) {}

Translator::Translator(const QStringList &languages, std::function<Table(const QString &)> read)
    : _tables(std::make_unique<Tables>()) {
    _tables->read = std::move(read);
    // A once_flag can be neither copied nor moved, so the slot is built in place; a repeated
    // language keeps its first slot.
    for (const QString &language : languages)
        _tables->slots.try_emplace(language);
}

// Defined here because unique_ptr can delete Tables only where that type is complete.
Translator::~Translator() = default;

const Translator &Translator::shared() {
    static const Translator translator(translationLanguages(), readTranslationTable);
    return translator;
}

const Table *Translator::table(const QString &language) const {
    const auto slot = _tables->slots.find(language);
    if (slot == _tables->slots.end())
        return nullptr;
    // If the reader throws, the flag stays unset and the next lookup tries again; an empty table
    // counts as read and is not retried.
    std::call_once(slot->second.read, [&] { slot->second.table = _tables->read(language); });
    return &slot->second.table;
}

const QString *Translator::find(const QString &language, const QString &key) const {
    if (const Table *own = table(language)) {
        const auto found = own->constFind(key);
        if (found != own->cend())
            return &*found;
    }
    const Table *french = table(base);
    if (!french)
        return nullptr;
    const auto found = french->constFind(key);
    return found == french->cend() ? nullptr : &*found;
}

bool Translator::hasBase(const QString &key) const {
    const Table *french = table(base);
    return french && french->contains(key);
}

QString Translator::text(const QString &language, const QString &key, const Params &params) const {
    const Table *own = table(language);
    const bool ownText = own && own->contains(key);
    const QString *found = find(language, key);
    QString text = found ? *found : key;
    // Elision follows the language of the text found, not the one asked for: a German request that
    // falls back to French still needs it.
    const bool elision = language == base || !ownText;
    for (const auto &[name, value] : params) {
        // Must run before the replacement, because it searches for the placeholder. With "Anna",
        // "de {name}" becomes "d'{name}", then "d'Anna".
        if (elision)
            text = elide(text, name, value);
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    }
    return text;
}

QString elide(const QString &text, const QString &name, const QString &value) {
    // H is not in the vowel class, so "de {name}" stays as it is for "Hugo".
    if (!startingVowel().match(value).hasMatch())
        return text;
    const QString placeholder = QLatin1Char('{') + name + QLatin1Char('}');
    // The first group demands a word start, so "monde {name}" is left alone; the second keeps the
    // case of "D" or "Qu".
    const QRegularExpression before(QStringLiteral("(^|[ («])([Dd]|[Qq]u)e \\{") + name + QStringLiteral("\\}"));
    QString elided = text;
    elided.replace(before, QStringLiteral("\\1\\2'") + placeholder);
    return elided;
}

}  // namespace l10n
