/*
 * Checks how an exception becomes text for the user, through two functions with different
 * fallbacks. For the failures tried here trError gives a text, down to the exception's own
 * message, while sendErrorText answers nullopt for several of them, so its caller must handle an
 * absent text.
 */
#include "l10n/l10n.h"

#include "api/api_exception.h"
#include "crypto/e2ee_errors.h"
#include "platform/passkey_exception.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

const QLocale french(QLocale::French);
const QLocale english(QLocale::English);
const QLocale german(QLocale::German);

TEST(ErrorText, ServiceErrorsUseTheirTextElseTheServiceMessage) {
    const ApiException network = ApiException::network();
    EXPECT_EQ(l10n::trError(english, network), "Server unreachable. Check your connection.");
    EXPECT_EQ(l10n::trError(french, network), "Serveur injoignable. Vérifiez votre connexion.");
    // No German table yet: the French text serves.
    EXPECT_EQ(l10n::trError(german, network), "Serveur injoignable. Vérifiez votre connexion.");

    // No text exists for this code, so the third argument, the service's own message, comes
    // through unchanged.
    const ApiException unknown(409, "brand_new_code", "Something new happened");
    EXPECT_EQ(l10n::trError(english, unknown), "Something new happened");
}

TEST(ErrorText, PasskeyUnprovenAndOtherFailures) {
    EXPECT_EQ(l10n::trError(english, PasskeyException("cancelled")),
              "Cancelled, or no Velmora passkey on this device");
    EXPECT_EQ(l10n::trError(french, PasskeyException("error")), "Échec de la clé d'accès. Réessayez.");
    // Compared with the table entry instead of a literal, so rewording e2ee_unproven does not
    // break the test.
    EXPECT_EQ(l10n::trError(english, UnprovenKeysException()), l10n::trLang("en", "e2ee_unproven"));
    EXPECT_EQ(l10n::trError(english, std::runtime_error("disk full")), "disk full");
}

TEST(ErrorText, SendErrorTextOnlyForKnownCodesAndUnprovenKeys) {
    EXPECT_EQ(l10n::sendErrorText(english, ApiException(429, "too_fast", "slow down")),
              std::optional<QString>("Too many actions in a short time. Try again in a minute."));
    EXPECT_EQ(l10n::sendErrorText(english, UnprovenKeysException()),
              std::optional<QString>(l10n::trLang("en", "e2ee_unproven")));
    EXPECT_EQ(l10n::sendErrorText(english, ApiException(500, "internal", "boom")), std::nullopt);
    // The same exception has a text in trError but gives nullopt here, so the two functions are
    // not interchangeable.
    EXPECT_EQ(l10n::sendErrorText(english, PasskeyException("cancelled")), std::nullopt);
    EXPECT_EQ(l10n::sendErrorText(english, std::runtime_error("x")), std::nullopt);
}

}  // namespace
