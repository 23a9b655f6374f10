#include "screens/account/account_routes.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/account/change_email_page.h"
#include "screens/account/passkeys_page.h"
#include "screens/account/settings_parts.h"
#include "screens/account/two_factor_screen.h"
#include "screens/lock/verify_identity.h"
#include "state/app_state.h"
#include "toolkit/router.h"
#include "toolkit/router_view.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/app_shell.h"
#include "widgets/parent_back.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

Q_LOGGING_CATEGORY(lcAccountPages, "velmora.screens.account")

namespace {

// Navigation from a click handler is queued: the page goes with it.
void later(toolkit::Router *router, std::function<void(toolkit::Router &)> move) {
    QMetaObject::invokeMethod(router, [router = QPointer<toolkit::Router>(router), move] {
        if (router)
            move(*router);
    }, Qt::QueuedConnection);
}

std::function<void()> backTo(toolkit::Router *router, const QString &parent) {
    return [router, parent] {
        later(router, [parent](toolkit::Router &r) {
            if (!r.pop())
                r.go(parent);
        });
    };
}

QString twoFactorSubtitle(const AppState &state) {
    const auto &me = state.me();
    const char *key = me && me->totpEnabled      ? "two_factor_on"
                      : me && me->loginEmailCode() ? "two_factor_by_email"
                                                   : "two_factor_off_recommended";
    return l10n::trLang(state.locale(), QString::fromLatin1(key));
}

QCoro::Task<> openGuarded(QWidget *context, AppState &state, LockAccess &access, toolkit::Router *router, QString path) {
    QPointer<QWidget> self(context);
    const QString language = state.locale();
    const bool confirmed = co_await confirmSensitive(context, access, state.clock(), language);
    if (self && confirmed)
        later(router, [path](toolkit::Router &r) { r.push(path); });
}

// The entries of the account and of its sign-in security, into the page's column.
void fillEntries(AccountPage *page, AppState &state, LockAccess &access, toolkit::Router *router) {
    const QString language = state.locale();
    const auto tr = [&language](const char *key) { return l10n::trLang(language, QString::fromLatin1(key)); };
    const auto entry = [&](const char *id, const QString &icon, const char *title, const QString &subtitle) {
        auto *row = new AccountRow({icon, {}, tr(title), subtitle});
        row->setObjectName(QStringLiteral("settings-") + QString::fromLatin1(id));
        return row;
    };
    AccountRow *email = entry("email", QStringLiteral("mail"), "email", state.me() ? state.me()->email : QString());
    QObject::connect(email, &QAbstractButton::clicked, email, [&state, &access, router, email] {
        runDetached(openGuarded(email, state, access, router, QStringLiteral("/settings/email")), lcAccountPages(),
                    "e-mail page: ");
    });
    page->body()->addWidget(settingsSection(tr("settings_group_account")));
    page->body()->addWidget(settingsCard({email}, 56));

    QList<QWidget *> security;
    if (state.passkeysOffered()) {
        AccountRow *passkeys = entry("passkeys", QStringLiteral("key"), "passkeys_title", tr("passkeys_sub"));
        QObject::connect(passkeys, &QAbstractButton::clicked, passkeys, [router] {
            later(router, [](toolkit::Router &r) { r.push(QStringLiteral("/settings/passkeys")); });
        });
        security.append(passkeys);
    }
    AccountRow *twoFactor = entry("two_factor", QStringLiteral("verified_user"), "two_factor", twoFactorSubtitle(state));
    QObject::connect(twoFactor, &QAbstractButton::clicked, twoFactor, [router] {
        later(router, [](toolkit::Router &r) { r.push(QStringLiteral("/settings/two-factor")); });
    });
    security.append(twoFactor);
    page->body()->addWidget(settingsSection(tr("security_sign_in")));
    page->body()->addWidget(settingsCard(security, 56));

    const QColor danger = toolkit::Theme::current().color(toolkit::ColorRole::error);
    auto *logout = new AccountRow({QStringLiteral("logout"), danger, tr("logout"), {}, nullptr, true}, false);
    logout->setObjectName(QStringLiteral("settings-logout"));
    QObject::connect(logout, &QAbstractButton::clicked, logout,
                     [logout] { runDetached(confirmLogout(logout), lcAccountPages(), "logout: "); });
    page->body()->addWidget(settingsCard({logout}));
    page->body()->addStretch(1);
}

QWidget *accountEntries(AppState &state, LockAccess &access, toolkit::Router *router) {
    auto *page = new AccountPage(l10n::trLang(state.locale(), QStringLiteral("settings")), backTo(router, QStringLiteral("/")));
    page->setObjectName(QStringLiteral("settings-account-entries"));
    // Drawn anew only when what the entries show changes.
    const auto shown = [&state] {
        return QStringList{state.locale(), state.me() ? state.me()->email : QString(),
                           QString::number(state.passkeysOffered()), twoFactorSubtitle(state)};
    };
    auto last = std::make_shared<QStringList>(shown());
    fillEntries(page, state, access, router);
    QObject::connect(&state, &AppState::changed, page, [page, &state, &access, router, shown, last] {
        QStringList now = shown();
        if (now == *last)
            return;
        *last = std::move(now);
        page->clear();
        fillEntries(page, state, access, router);
    });
    return page;
}

} // namespace

void mountAccountPages(toolkit::RouterView &view, AppState &state, LockAccess &access) {
    toolkit::Router *router = view.router();
    const auto inShell = [&state, router](QWidget *page) -> QWidget * {
        return new AppShell(state, router, ShellSection::settings, new ParentBack(page, router));
    };
    const QString home = QStringLiteral("/settings");
    view.setBuilder(home, [&state, &access, router, inShell](const toolkit::RouteMatch &) {
        return inShell(accountEntries(state, access, router));
    });
    view.setBuilder(QStringLiteral("/settings/email"), [&state, router, inShell, home](const toolkit::RouteMatch &) {
        return inShell(changeEmailScreen(state, backTo(router, home)));
    });
    view.setBuilder(QStringLiteral("/settings/passkeys"), [&state, &access, router, inShell, home](const toolkit::RouteMatch &) {
        return inShell(new PasskeysPage(state, access, backTo(router, home)));
    });
    view.setBuilder(QStringLiteral("/settings/two-factor"), [&state, &access, router, inShell, home](const toolkit::RouteMatch &) {
        const auto encryption = [router] {
            later(router, [](toolkit::Router &r) { r.push(QStringLiteral("/setup-encryption")); });
        };
        return inShell(new TwoFactorScreen(state, access, backTo(router, home), encryption));
    });
}
