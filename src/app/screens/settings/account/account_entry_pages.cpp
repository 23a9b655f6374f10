/*
 * Builds account pages that can close themselves, in two ways. The e-mail page sits in a settings
 * scaffold and reaches it through a shared guarded pointer, while the passkeys and two-factor
 * pages sit in an AccountEntryHolder that also owns their lock access. Either way the close is
 * queued and pops the outer widget, not the page inside it.
 */
#include "screens/settings/account/account_entry_pages.h"

#include "l10n/l10n.h"
#include "screens/account/change_email_page.h"
#include "screens/account/passkeys_page.h"
#include "screens/account/two_factor_screen.h"
#include "screens/lock/app_lock_access.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "toolkit/router.h"
#include "widgets/settings_page.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Holds one account page and the lock access it works with, for as long as the page stands on the stack.
class AccountEntryHolder : public QWidget {
public:
    explicit AccountEntryHolder(AppState &state) : _access(std::make_unique<AppLockAccess>(state)) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    LockAccess &access() const { return *_access; }
    void hold(QWidget *page) { layout()->addWidget(page); }
    // Pops this holder off its stack, once the click that asked is over.
    std::function<void()> close() {
        return [self = QPointer<AccountEntryHolder>(this)] {
            QMetaObject::invokeMethod(self, [self] {
                if (self)
                    closePage(self);
            }, Qt::QueuedConnection);
        };
    }

private:
    std::unique_ptr<AppLockAccess> _access;
};

} // namespace

QWidget *changeEmailEntryPage(AppState &state) {
    auto *title = plainTextLabel(l10n::trLang(state.locale(), QStringLiteral("email_change_title")),
                                 toolkit::TextStyle::titleLarge, toolkit::ColorRole::onSurface);
    title->setWordWrap(false);
    // The page takes its close callback before the scaffold around it exists, so the callback
    // shares this pointer, which is filled in once the scaffold is made. As a QPointer it turns
    // null when the scaffold is deleted, and the queued step tests it before closing.
    auto shown = std::make_shared<QPointer<QWidget>>();
    auto *page = new ChangeEmailPage(state, [shown] {
        QMetaObject::invokeMethod(*shown, [shown] {
            if (*shown)
                closePage(*shown);
        }, Qt::QueuedConnection);
    });
    auto *scaffold = new SettingsScaffold(title, page);
    *shown = scaffold;
    return scaffold;
}

QWidget *passkeysEntryPage(AppState &state) {
    auto *holder = new AccountEntryHolder(state);
    holder->hold(new PasskeysPage(state, holder->access(), holder->close()));
    return holder;
}

QWidget *twoFactorEntryPage(AppState &state) {
    auto *holder = new AccountEntryHolder(state);
    // The callback holds a guarded pointer and looks the router up at the time of the call, so it
    // does nothing once the holder has gone or when no router is found.
    const auto encryption = [holder = QPointer<AccountEntryHolder>(holder)] {
        if (toolkit::Router *router = holder ? routerOf(holder) : nullptr)
            router->push(QStringLiteral("/setup-encryption"));
    };
    holder->hold(new TwoFactorScreen(state, holder->access(), holder->close(), encryption));
    return holder;
}
