#pragma once

// The translation lookup: every text the application shows goes through
// these. A view passes its own locale (the root view sets it from the
// application's language); code without a view passes a language code.

#include "l10n/languages.h"
#include "l10n/translator.h"

#include <exception>
#include <optional>

namespace l10n {

// The text of `key` in the language of `locale`, placeholders filled.
QString tr(const QLocale &locale, const QString &key, const Params &params = {});
// The text of `key` in `language`, falling back to French, then to the key.
QString trLang(const QString &language, const QString &key, const Params &params = {});
// " : " in French, ": " in the other languages.
QString colon(const QLocale &locale);

// The text to show for a failure.
QString trError(const QLocale &locale, const std::exception &error);
// The specific text of a failed send, or none when the caller shows its own
// generic text.
std::optional<QString> sendErrorText(const QLocale &locale, const std::exception &error);

}  // namespace l10n
