#pragma once

#include "l10n/translator.h"

namespace l10n {

// The translation tables compiled into the application as resources
// (":/l10n/<language>.json", one flat object of key -> text per language).
// A missing table is left out; an entry that is not text is skipped.
QHash<QString, Table> loadTranslationTables();

}  // namespace l10n
