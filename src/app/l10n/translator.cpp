#include "l10n/translator.h"

#include "l10n/translation_tables.h"

#include <QRegularExpression>

namespace l10n {

namespace {
const QString base = QStringLiteral("fr");

const QRegularExpression &startingVowel() {
    static const QRegularExpression pattern(
        QStringLiteral("^[AEIOUYaeiouyÀÂÄÉÈÊËÎÏÔÖÙÛÜàâäéèêëîïôöùûü]"));
    return pattern;
}
}  // namespace

Translator::Translator(QHash<QString, Table> tables) : _tables(std::move(tables)) {}

const Translator &Translator::shared() {
    static const Translator translator(loadTranslationTables());
    return translator;
}

const QString *Translator::find(const QString &language, const QString &key) const {
    const auto table = _tables.constFind(language);
    if (table != _tables.cend()) {
        const auto found = table->constFind(key);
        if (found != table->cend())
            return &*found;
    }
    const auto french = _tables.constFind(base);
    if (french == _tables.cend())
        return nullptr;
    const auto found = french->constFind(key);
    return found == french->cend() ? nullptr : &*found;
}

bool Translator::hasBase(const QString &key) const {
    const auto french = _tables.constFind(base);
    return french != _tables.cend() && french->contains(key);
}

QString Translator::text(const QString &language, const QString &key, const Params &params) const {
    const auto table = _tables.constFind(language);
    const bool ownText = table != _tables.cend() && table->contains(key);
    const QString *found = find(language, key);
    QString text = found ? *found : key;
    const bool elision = language == base || !ownText;
    for (const auto &[name, value] : params) {
        if (elision)
            text = elide(text, name, value);
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    }
    return text;
}

QString elide(const QString &text, const QString &name, const QString &value) {
    if (!startingVowel().match(value).hasMatch())
        return text;
    const QString placeholder = QLatin1Char('{') + name + QLatin1Char('}');
    const QRegularExpression before(QStringLiteral("(^|[ («])([Dd]|[Qq]u)e \\{") + name + QStringLiteral("\\}"));
    QString elided = text;
    elided.replace(before, QStringLiteral("\\1\\2'") + placeholder);
    return elided;
}

}  // namespace l10n
