#pragma once

#include <QString>

// The interface language of the process ("fr", "en", "de" or "it"), set by the
// application state whenever it changes; "fr" until then. Event loop only.
QString currentLanguage();
void setCurrentLanguage(const QString &code);
