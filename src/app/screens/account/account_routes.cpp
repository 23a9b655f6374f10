/*
 * Registers the builders of the settings section with the router view. Each builder makes its page
 * when the route is shown and wraps it in ParentBack and the app shell with the settings section
 * marked. Pages get their navigation as callbacks, and these go through later, so the router moves
 * after the calling handler has returned. The builders keep references to the state and, on two
 * pages, the lock access, which must therefore outlive the view.
 */
#include "screens/account/account_routes.h"

#include "screens/account/change_email_page.h"
#include "screens/account/passkeys_page.h"
#include "screens/account/two_factor_screen.h"
#include "screens/settings/settings_screen.h"
#include "toolkit/router.h"
#include "toolkit/router_view.h"
#include "widgets/app_shell.h"
#include "widgets/parent_back.h"

#include <QPointer>

namespace {

// Navigation from a click handler is queued: the page goes with it.
void later(toolkit::Router *router, std::function<void(toolkit::Router &)> move) {
    // The router is the receiver as well as a guarded pointer, so a move still queued when the
    // router is destroyed does not run.
    QMetaObject::invokeMethod(router, [router = QPointer<toolkit::Router>(router), move] {
        if (router)
            move(*router);
    }, Qt::QueuedConnection);
}

std::function<void()> backTo(toolkit::Router *router, const QString &parent) {
    return [router, parent] {
        later(router, [parent](toolkit::Router &r) {
            // Where pop answers false, as when the page was opened directly by its address, the
            // parent route is shown instead.
            if (!r.pop())
                r.go(parent);
        });
    };
}

} // namespace

void mountAccountPages(toolkit::RouterView &view, AppState &state, LockAccess &access) {
    toolkit::Router *router = view.router();
    const auto inShell = [&state, router](QWidget *page) -> QWidget * {
        return new AppShell(state, router, ShellSection::settings, new ParentBack(page, router));
    };
    const QString home = QStringLiteral("/settings");
    view.setBuilder(home, [&state, inShell](const toolkit::RouteMatch &match) {
        auto *screen = new SettingsScreen(state);
        // A settings entry to open at once (the storage banner asks for the storage page).
        if (const QString entry = match.extra.toString(); !entry.isEmpty())
            QMetaObject::invokeMethod(screen, [screen, entry] { screen->openEntry(entry); }, Qt::QueuedConnection);
        return inShell(screen);
    });
    view.setBuilder(QStringLiteral("/settings/email"), [&state, router, inShell, home](const toolkit::RouteMatch &) {
        return inShell(changeEmailScreen(state, backTo(router, home)));
    });
    view.setBuilder(QStringLiteral("/settings/passkeys"), [&state, &access, router, inShell, home](const toolkit::RouteMatch &) {
        return inShell(new PasskeysPage(state, access, backTo(router, home)));
    });
    view.setBuilder(QStringLiteral("/settings/two-factor"), [&state, &access, router, inShell, home](const toolkit::RouteMatch &) {
        // Pushed rather than gone to, so that going back leads to the two-factor page again.
        const auto encryption = [router] {
            later(router, [](toolkit::Router &r) { r.push(QStringLiteral("/setup-encryption")); });
        };
        return inShell(new TwoFactorScreen(state, access, backTo(router, home), encryption));
    });
}
