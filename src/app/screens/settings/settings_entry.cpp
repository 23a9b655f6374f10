#include "screens/settings/settings_entry.h"

bool SettingsEntry::available(AppState &state) const {
    if (!availability)
        return true;
    return availability(state).value_or(true);
}
