/*
 * Reads the JSON text tables from the application's resources into hashes. A table that is missing
 * or broken comes back empty instead of raising, so a lookup falls through to the French base or
 * the key.
 */
#include "l10n/translation_tables.h"

#include "l10n/languages.h"
#include "api/json.h"

#include <QFile>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>

Q_LOGGING_CATEGORY(lcL10n, "velmora.l10n")

namespace l10n {

QStringList translationLanguages() {
    QStringList languages;
    for (const auto &[code, name] : languageNames())
        languages.append(code);
    return languages;
}

Table readTranslationTable(const QString &language) {
    const QString path = QStringLiteral(":/l10n/%1.json").arg(language);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The last argument turns parse exceptions off: broken JSON becomes a discarded value, which
    // the is_object test rejects together with arrays and bare values.
    const auto json = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (!json.is_object()) {
        qCWarning(lcL10n) << "unreadable translation table" << path;
        return {};
    }
    Table table;
    table.reserve(qsizetype(json.size()));
    for (const auto &[key, text] : json.items()) {
        // get<std::string> throws on another type, so the test must come first.
        if (text.is_string())
            table.insert(QString::fromStdString(key), QString::fromStdString(text.get<std::string>()));
    }
    return table;
}

}  // namespace l10n
