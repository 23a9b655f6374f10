#pragma once

#include "screens/encryption/setup_view.h"
#include "screens/lock/app_lock_access.h"
#include "toolkit/back_dispatcher.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class QVBoxLayout;

// The gate a signed-in account cannot leave until its encryption works on
// this device and its secret code exists. It never navigates: it changes the
// state, and the router leaves it once no gate holds. It shows the new
// account's onboarding, the secret-code step, the wait for another device's
// approval, or the key view (create the keys, or save a recovery key that
// was never confirmed).
//
// Control keys: "e2ee-setup-create", "e2ee-setup-save-key", "e2ee-use-recovery",
// "e2ee-link-why", "secret-code-setup", "setup-logout", "setup-progress".
class E2EESetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit E2EESetupScreen(AppState &state, QWidget *parent = nullptr);

    SetupView view() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What is drawn; the content is rebuilt only when it changes.
    struct Shown {
        SetupView view = SetupView::keys;
        QString language;
        E2EEStatus status = E2EEStatus::unknown;
        std::optional<QString> pairCode;
        bool keysReplaced = false;
        bool unproven = false;
        bool busy = false;
        bool operator==(const Shown &) const = default;
    };
    Shown shownNow() const;
    void refresh();
    void setBusy(bool busy);

    QWidget *build(const Shown &shown);
    QWidget *_keyView(const Shown &shown);
    QWidget *_waiting(const Shown &shown);
    QWidget *_codeStep(const Shown &shown);
    QWidget *onboardingView();
    QWidget *logoutButton(bool enabled);
    QString text(const char *key) const;

    QCoro::Task<> _create();
    QCoro::Task<> _newKey();
    // Makes a recovery key (busy meanwhile), shows it, and marks it confirmed once the user has retyped its end.
    QCoro::Task<> _showNewKey(const std::function<QCoro::Task<QString>()> &makeKey);
    QCoro::Task<> _recover();

    AppState &_state;
    AppLockAccess _locks;
    QVBoxLayout *_layout;
    QPointer<QWidget> _content;
    std::optional<Shown> _shown;
    bool _busy = false;
    bool _opened = false;
    toolkit::BackDispatcher::Registration _back;
};
