#pragma once

#include "screens/auth/rebuilt_screen.h"
#include "toolkit/back_dispatcher.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AppState;
class StepPage;
struct StepSpec;
enum class E2EEStatus;
enum class OnboardingStep;

// The steps a new account walks through once signed in: the encryption keys
// and the confirmation of the recovery key, the secret code of locked chats,
// then a passkey and two-factor sign-in, each of which may be passed over.
// The step shown follows the application state; the page keeps only what the
// user typed and what its own operations brought back. There is no way back
// to an earlier step, and signing out is always offered.
class OnboardingPage : public RebuiltView {
    Q_OBJECT
public:
    explicit OnboardingPage(AppState &state, QWidget *parent = nullptr);
    ~OnboardingPage() override;

    bool busy() const { return _busy; }
    // The translated error under the step's content; none when all went well.
    const std::optional<QString> &error() const { return _error; }

protected:
    QWidget *build() override;
    QString language() const override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // What the page shows of the application state: it is drawn anew only
    // when this changes, not at every notification of a busy session.
    struct Shown {
        QList<OnboardingStep> steps;
        std::optional<OnboardingStep> step;
        std::optional<E2EEStatus> status;
        bool unconfirmed = false;
        bool password = false;
        QString language;
        bool operator==(const Shown &) const = default;
    };
    Shown shown() const;
    void stateChanged();
    QString text(const char *key) const;

    // The frame of a step: position, total, sign-out button and busy bar.
    StepPage *_page(OnboardingStep step, StepSpec spec);
    // A rounded card holding rows.
    static QWidget *_card(const QList<QWidget *> &rows);
    // The error line, appended to the body when an error is set.
    void _errors(StepSpec &spec) const;
    // Runs one operation at a time, busy meanwhile; its failure becomes the error.
    void _run(std::function<QCoro::Task<>()> operation);
    QCoro::Task<> _running(std::function<QCoro::Task<>()> operation);
    // Moves on past a step that was finished or passed over.
    void _skip(OnboardingStep step);

    StepPage *_keys();
    void _ensureKeys(E2EEStatus status);
    QCoro::Task<> _createKeys();
    QCoro::Task<> _newKey(QString password);

    StepPage *_secretCode();
    void _saveCode();

    StepPage *_passkey();
    QCoro::Task<> _createPasskey();

    StepPage *_twoFactor();
    QCoro::Task<> _requestTwoFactor();
    QCoro::Task<> _enableTwoFactor(QString code);

    AppState &_state;
    Shown _shown;
    toolkit::BackDispatcher::Registration _back;
    bool _opened = false;

    // What the user typed.
    QString _lastGroup;
    QString _code;
    QString _codeAgain;
    QString _password;
    QString _totpCode;
    // What the page's operations brought back.
    std::optional<QString> _recoveryKey;
    struct TwoFactorSetup {
        QString uri;
        QString secret;
    };
    std::optional<TwoFactorSetup> _totp;

    bool _busy = false;
    bool _keyJobStarted = false;
    bool _appLock = false;
    bool _copied = false;
    bool _totpRequested = false;
    // The sign-up password was refused for a passkey: for the page's life.
    bool _passkeyClosed = false;
    std::optional<QString> _error;
};
