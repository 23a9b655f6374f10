/*
 * Turns a caught exception into the text shown to the user, by testing its dynamic type and
 * building a table key from it. sendErrorText only decides whether a specific text exists and
 * leaves the wording to trError.
 */
#include "l10n/l10n.h"

#include "api/api_exception.h"
#include "crypto/e2ee_errors.h"
#include "platform/passkey_exception.h"

namespace l10n {

QString trError(const QLocale &locale, const std::exception &error) {
    if (const auto *passkey = dynamic_cast<const PasskeyException *>(&error))
        return tr(locale, QStringLiteral("err_") + QString::fromUtf8(passkey->what()));
    if (dynamic_cast<const UnprovenKeysException *>(&error))
        return tr(locale, QStringLiteral("e2ee_unproven"));
    if (const auto *api = dynamic_cast<const ApiException *>(&error)) {
        // find instead of tr, because tr would give back the bare key for an unknown code; null
        // here lets the exception's own message show.
        const QString *text = Translator::shared().find(languageOf(locale), QStringLiteral("err_") + api->error);
        return text ? *text : api->message;
    }
    return QString::fromUtf8(error.what());
}

std::optional<QString> sendErrorText(const QLocale &locale, const std::exception &error) {
    if (dynamic_cast<const UnprovenKeysException *>(&error))
        return trError(locale, error);
    // hasBase asks the French table alone, so a code without a French entry gives none, even
    // though trError would still show api->message.
    if (const auto *api = dynamic_cast<const ApiException *>(&error);
        api && Translator::shared().hasBase(QStringLiteral("err_") + api->error))
        return trError(locale, error);
    return std::nullopt;
}

}  // namespace l10n
