/*
 * Runs the opening of settings pages as coroutines that hand each page to the nearest
 * SettingsStack, after a confirmation where one is asked for. openGuarded builds on confirmGuarded
 * and openSettings.
 */
#include "screens/settings/settings_open.h"

#include "api/detached.h"
#include "screens/lock/app_lock_access.h"
#include "screens/settings/settings_registry.h"
#include "screens/lock/verify_identity.h"
#include "state/app_state.h"
#include "widgets/settings_stack.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include <memory>

Q_LOGGING_CATEGORY(lcSettingsOpen, "velmora.screens.settings")

QCoro::Task<> openSettings(QWidget *context, QWidget *page) {
    SettingsStack *stack = SettingsStack::nearest(context);
    if (!stack) {
        delete page;
        co_return;
    }
    co_await stack->push(page);
}

QCoro::Task<bool> confirmGuarded(QWidget *context, AppState &state) {
    AppLockAccess access(state);
    const bool confirmed = co_await confirmSensitive(context, access, state.clock(), state.locale());
    co_return confirmed;
}

QCoro::Task<> openGuarded(QWidget *context, AppState &state, QWidget *page) {
    // The unique_ptr owns the page during the confirmation, so each early return deletes it;
    // release then hands it to openSettings. The QPointer notices a context destroyed while the
    // coroutine was suspended.
    std::unique_ptr<QWidget> waiting(page);
    QPointer<QWidget> guard(context);
    const bool confirmed = co_await confirmGuarded(context, state);
    if (!confirmed || !guard)
        co_return;
    co_await openSettings(context, waiting.release());
}

void openSettingsEntry(QWidget *context, AppState &state, const QString &id) {
    runDetached(settingsEntry(id).open(context, state), lcSettingsOpen(), "settings entry: ");
}
