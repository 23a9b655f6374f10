#pragma once

#include "api/sign_ins.h"
#include "screens/account/settings_parts.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class AppState;
class LockAccess;

// The passkeys registered to the account: each with what it can do, whether
// it is synced, when it was made and last used, and a menu to rename or
// remove it. Every change answers the account's whole list, which replaces
// the page's. A device without a platform authenticator says so in place of
// the button that adds one.
class PasskeysPage : public AccountPage {
    Q_OBJECT
public:
    PasskeysPage(AppState &state, LockAccess &access, std::function<void()> back, QWidget *parent = nullptr);

    // Absent until the first load has ended.
    const std::optional<QList<PasskeyInfo>> &passkeys() const { return _passkeys; }
    bool busy() const { return _busy; }

    // The three lines under a passkey's name.
    static QString details(const QLocale &locale, const PasskeyInfo &passkey, const QDateTime &now);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    QString text(const char *key) const;
    QWidget *_tile(const PasskeyInfo &passkey);

    QCoro::Task<> _load();
    QCoro::Task<> _askSupport();
    QCoro::Task<> _rename(PasskeyInfo passkey);
    QCoro::Task<> _remove(PasskeyInfo passkey);
    QCoro::Task<> _menu(PasskeyInfo passkey, QWidget *anchor);
    // Runs one change of the list while the page is busy.
    QCoro::Task<> _change(std::function<QCoro::Task<QList<PasskeyInfo>>()> operation, QString success);

    AppState &_state;
    LockAccess &_access;
    std::optional<QList<PasskeyInfo>> _passkeys;
    std::optional<bool> _supported;
    bool _busy = false;
    bool _opened = false;
};
