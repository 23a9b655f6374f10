#include "screens/settings/settings_open.h"

#include "screens/lock/app_lock_access.h"
#include "screens/lock/verify_identity.h"
#include "state/app_state.h"
#include "widgets/settings_stack.h"

#include <QPointer>
#include <QWidget>

#include <memory>

QCoro::Task<> openSettings(QWidget *context, QWidget *page) {
    SettingsStack *stack = SettingsStack::nearest(context);
    if (!stack) {
        delete page;
        co_return;
    }
    co_await stack->push(page);
}

QCoro::Task<> openGuarded(QWidget *context, AppState &state, QWidget *page) {
    std::unique_ptr<QWidget> waiting(page);
    QPointer<QWidget> guard(context);
    AppLockAccess access(state);
    const bool confirmed = co_await confirmSensitive(context, access, state.clock(), state.locale());
    if (!confirmed || !guard)
        co_return;
    co_await openSettings(context, waiting.release());
}
