#pragma once

#include "crypto/e2ee_records.h"
#include "screens/lock/app_lock_access.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>

class AppState;
class QVBoxLayout;

// The page on which the user sees and manages the account's end-to-end
// encryption on this device: its status, the activation, a recovery with the
// recovery key, a new recovery key, the reset of the keys, and the account's
// devices that need attention (approval, or removal when their signature
// does not hold). It follows the state and refreshes it once it is drawn.
//
// Control keys: "e2ee-screen", "e2ee-status", "e2ee-activate", "e2ee-use-recovery",
// "e2ee-new-recovery", "e2ee-reset", "device-approve-<id>", "device-remove-<id>",
// "e2ee-progress", "info-e2ee_recovery_info", "info-e2ee_reset_info".
class E2EEScreen : public QWidget {
    Q_OBJECT
public:
    explicit E2EEScreen(AppState &state, QWidget *parent = nullptr);

    bool busy() const { return _busy; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What is drawn; the content is rebuilt only when it changes.
    struct Shown {
        QString language;
        E2EEStatus status = E2EEStatus::unknown;
        std::optional<QString> pairCode;
        bool keysReplaced = false;
        bool unproven = false;
        bool recoveryRejected = false;
        bool recoveryOld = false;
        QList<E2EEDevice> devices;
        std::set<qint64> invalid;
        bool busy = false;
        bool operator==(const Shown &) const = default;
    };
    Shown shownNow() const;
    void refresh();
    QWidget *build(const Shown &shown);
    QWidget *statusHeader(const Shown &shown);
    QWidget *recoverySection(const Shown &shown);
    QWidget *resetSection(const Shown &shown);
    QWidget *devicesSection(const Shown &shown);
    QString text(const char *key) const;
    void start(QCoro::Task<> task);

    // Runs a service call with busy set; false when it failed (the failure is shown).
    QCoro::Task<bool> _run(std::function<QCoro::Task<>()> operation);
    QCoro::Task<> _activate(bool reset = false);
    QCoro::Task<> _recover();
    QCoro::Task<> _newRecoveryKey();
    QCoro::Task<> _reset();
    QCoro::Task<> _remove(E2EEDevice device);
    QCoro::Task<> _approve(E2EEDevice device);

    AppState &_state;
    AppLockAccess _locks;
    QVBoxLayout *_layout;
    QPointer<QWidget> _content;
    std::optional<Shown> _shown;
    bool _busy = false;
    bool _opened = false;
};

// Pushes the encryption page over the window; completes when it has closed.
QCoro::Task<> openE2EEScreen(QWidget *context, AppState &state);
