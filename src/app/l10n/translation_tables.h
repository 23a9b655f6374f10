#pragma once

#include "l10n/translator.h"

namespace l10n {

// The translation tables compiled into the application as resources
// (":/l10n/<language>.json", one flat object of key -> text per language).

// The interface languages, each with a table in the application.
QStringList translationLanguages();
// One language's table; empty when it is missing or unreadable. An entry
// that is not text is skipped.
Table readTranslationTable(const QString &language);

}  // namespace l10n
