/*
 * Decides whether a settings entry is available and opens it, as a coroutine that awaits the
 * action or page.
 */
#include "screens/settings/settings_entry.h"

#include "screens/settings/settings_open.h"

bool SettingsEntry::available(AppState &state) const {
    if (!availability)
        return true;
    return availability(state).value_or(true);
}

QCoro::Task<> SettingsEntry::open(QWidget *context, AppState &state) const {
    // A page builder wins over an action; with neither, opening ends at once.
    if (!pageBuilder) {
        if (action)
            co_await action(context);
        co_return;
    }
    QWidget *page = pageBuilder(state);
    if (guarded)
        co_await openGuarded(context, state, page);
    else
        co_await openSettings(context, page);
}
