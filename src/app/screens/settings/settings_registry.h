#pragma once

#include "screens/settings/settings_entry.h"

#include <QList>

// Every place of the settings, in the order the home lists them: fifteen at
// the top level and the others one level below them. Built once.
const QList<SettingsEntry> &settingsEntries();

// The entry with the id; the id must be one of the registry.
const SettingsEntry &settingsEntry(const QString &id);
