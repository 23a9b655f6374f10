#pragma once

#include "screens/settings/settings_entry.h"

#include <QList>
#include <QLocale>

#include <functional>

// "Parent › Title" in the locale's language, or the title alone at the top level.
QString settingsPath(const QLocale &locale, const SettingsEntry &entry);

// The registry's entries that are available, under an available parent (if
// any), and whose path holds every blank-separated piece of the query (case
// and accents aside); those whose own title matches come first, each group in
// the registry's order. A query without pieces finds nothing.
QList<const SettingsEntry *> searchSettings(const QLocale &locale,
                                            const std::function<bool(const SettingsEntry &)> &available,
                                            const QString &query);
// The same for the interface language of `context` and what `state` holds.
QList<const SettingsEntry *> searchSettings(const QWidget *context, AppState &state, const QString &query);
