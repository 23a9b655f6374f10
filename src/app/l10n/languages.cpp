/*
 * Holds the interface languages and picks one from a stored choice or the system's locales. The
 * checks go through isSupported, which reads languageNames, so they follow that list.
 */
#include "l10n/languages.h"

namespace l10n {

const QList<std::pair<QString, QString>> &languageNames() {
    static const QList<std::pair<QString, QString>> names{
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
    };
    return names;
}

bool isSupported(const QString &code) {
    for (const auto &entry : languageNames()) {
        if (entry.first == code)
            return true;
    }
    return false;
}

QString supportedLang(const QString &code) {
    return isSupported(code) ? code : QStringLiteral("en");
}

std::optional<QString> spokenLang(const QStringList &systemLocales) {
    for (const QString &name : systemLocales) {
        // Only the language part counts: "de_CH" is reduced to "de" and so matches.
        const QString code = languageOf(QLocale(name));
        if (isSupported(code))
            return code;
    }
    return std::nullopt;
}

QString startLanguage(const std::optional<QString> &stored, const QStringList &systemLocales) {
    // A stored choice ends the search even when it is unsupported: stored "es" with the system on
    // "de_DE" gives "en", not "de".
    return supportedLang(stored ? *stored : spokenLang(systemLocales).value_or(QString()));
}

QString languageOf(const QLocale &locale) { return QLocale::languageToCode(locale.language()); }

}  // namespace l10n
