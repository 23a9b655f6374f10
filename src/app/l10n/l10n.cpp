/*
 * Thin entry points that reduce a locale to its language code and pass the lookup to the shared
 * Translator, which loads tables on demand.
 */
#include "l10n/l10n.h"

namespace l10n {

QString tr(const QLocale &locale, const QString &key, const Params &params) {
    return trLang(languageOf(locale), key, params);
}

QString trLang(const QString &language, const QString &key, const Params &params) {
    return Translator::shared().text(language, key, params);
}

QString colon(const QLocale &locale) {
    return languageOf(locale) == QLatin1String("fr") ? QStringLiteral(" : ") : QStringLiteral(": ");
}

}  // namespace l10n
