// The keys step: the encryption keys are made (or a new recovery key is drawn
// with the sign-up password), the recovery key is shown and the user proves
// having copied it down by typing its last group.
#include "screens/onboarding/onboarding_page.h"

#include "crypto/e2ee_service.h"
#include "crypto/recovery_key.h"
#include "screens/auth/form_parts.h"
#include "screens/onboarding/onboarding_parts.h"
#include "screens/onboarding/step_page.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/password_strength.h"
#include "widgets/secret_clipboard.h"
#include "widgets/text_label.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

using toolkit::ColorRole;
using toolkit::TextStyle;

// Draws one of three states: the recovery key with its confirmation, a password form when the keys
// are ready but no recovery key is at hand, or a progress ring that gains a retry button after a
// failure.
StepPage *OnboardingPage::_keys() {
    const E2EEStatus status = _state.e2ee().status();
    _ensureKeys(status);
    StepSpec spec;
    spec.icon = QStringLiteral("lock_outline");
    spec.title = text("e2ee_setup_title");
    spec.lead = text("onb_keys_lead");

    // While _newKey runs, the status is still ready and the key still absent; the busy check is
    // what swaps the form for the ring.
    const bool passwordState = !_recoveryKey && status == E2EEStatus::ready && !_busy;
    if (_recoveryKey) {
        // The handlers below capture this copy, so they do not depend on the optional still
        // holding a value.
        const QString key = *_recoveryKey;
        spec.body.append(recoveryKeyBox(key));
        KitButton *copy = stepButton(text("e2ee_recovery_copy"), KitButton::Style::outlined,
                                     QStringLiteral("onb-recovery-copy"));
        copy->setLeadingIcon(_copied ? QStringLiteral("check") : QStringLiteral("content_copy"));
        connect(copy, &QAbstractButton::clicked, this, [this, key] {
            copySecret(key, _state.clock());
            // Only the first copy changes the icon. Later clicks copy again without rebuilding the
            // step.
            if (!_copied) {
                _copied = true;
                render();
            }
        });
        spec.body.append(copy);
        spec.body.append(new StepNote(text("e2ee_recovery_intro")));
        spec.body.append(plainTextLabel(text("e2ee_recovery_confirm"), TextStyle::bodyMedium, ColorRole::onSurface));
        QLineEdit *last = bindText(makeTextField(QStringLiteral("onb-recovery-last")), _lastGroup);
        last->setPlaceholderText(QStringLiteral("XXXX"));
        last->setAccessibleName(text("e2ee_recovery_confirm"));
        last->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        spec.body.append(last);

        // The starting state is worked out from _lastGroup, because a redraw, such as the one
        // after copying, makes a new button while the typed group is kept.
        KitButton *done = stepButton(text("e2ee_recovery_done"), KitButton::Style::filled,
                                     QStringLiteral("onb-recovery-done"), confirmsRecoveryKey(key, _lastGroup));
        // Switches the button in place; a render for each keystroke would replace the field being
        // typed in. With the button as context, the connection ends when the button does.
        connect(last, &QLineEdit::textChanged, done, [done, key](const QString &typed) {
            done->setEnabled(confirmsRecoveryKey(key, typed));
        });
        // Does not go through _run, so the page is not marked busy. The redraw comes from
        // stateChanged, which compares the unconfirmed flag.
        connect(done, &QAbstractButton::clicked, this, [this] {
            // Confirmed: the state moves on to the code step, or further.
            _state.detach(_state.setRecoveryKeyUnconfirmed(false), "onboarding: ");
        });
        spec.actions.append(done);
    } else if (passwordState) {
        // Shared by the password field's submit and the button. The password is read when the
        // operation is called, and _newKey takes its own copy.
        const auto renew = [this] { _run([this] { return _newKey(_password); }); };
        spec.body.append(plainTextLabel(text("onb_keys_again"), TextStyle::bodyMedium, ColorRole::onSurface));
        auto *password = new PasswordField({.label = text("password"), .onSubmit = renew});
        password->field()->setObjectName(QStringLiteral("onb-password"));
        bindText(password->field(), _password);
        spec.body.append(password);
        KitButton *next = stepButton(text("onb_continue"), KitButton::Style::filled, QStringLiteral("onb-continue"));
        connect(next, &QAbstractButton::clicked, this, renew);
        spec.actions.append(next);
    } else {
        spec.body.append(centredProgress(QStringLiteral("onb-keys-progress")));
        // A failed job leaves _keyJobStarted set, so redrawing never repeats it; this button is
        // how the user starts key creation again.
        if (_error && !_busy) {
            KitButton *retry = stepButton(text("retry"), KitButton::Style::filled, QStringLiteral("onb-retry"));
            connect(retry, &QAbstractButton::clicked, this, [this] { _run([this] { return _createKeys(); }); });
            spec.actions.append(retry);
        }
    }
    _errors(spec);
    return _page(OnboardingStep::keys, std::move(spec));
}

// Called at each drawing of the step, so it must queue a job at most once. The flag covers the
// time before the key arrives, the key itself the time after.
void OnboardingPage::_ensureKeys(E2EEStatus status) {
    if (_keyJobStarted || _recoveryKey)
        return;
    std::function<QCoro::Task<>()> job;
    if (status == E2EEStatus::notActivated) {
        job = [this] { return _createKeys(); };
    } else if (status == E2EEStatus::ready && _state.recoveryKeyUnconfirmed() && _state.onboardingPassword()) {
        // Copied now because the job starts later from the event loop, when the state may no
        // longer hold the password.
        const QString password = *_state.onboardingPassword();
        job = [this, password] { return _newKey(password); };
    } else {
        // The flag stays clear, so a later drawing with another status can still start a job.
        return;
    }
    _keyJobStarted = true;
    // Not while the page is being built. An operation that is still ending
    // (the step can appear before it has) defers the start to the next drawing.
    QTimer::singleShot(0, this, [this, job] {
        // The operation in progress ends with a render, which calls _ensureKeys again and queues
        // the job anew.
        if (_busy)
            _keyJobStarted = false;
        else
            _run(job);
    });
}

// Returns nothing: the key is left in _recoveryKey, and the render at the end of _running shows
// it. If activation throws, the unconfirmed mark stays set.
QCoro::Task<> OnboardingPage::_createKeys() {
    // The page can be destroyed during either wait, so its members are touched afterwards only if
    // this pointer is still set.
    QPointer<OnboardingPage> self(this);
    AppState &state = _state;
    // Marked first: the set-up stays due once the keys are ready, until the user confirms.
    co_await state.setRecoveryKeyUnconfirmed(true);
    const QString key = co_await state.activateE2EE();
    if (self)
        _recoveryKey = key;
}

// The password is taken by value because the coroutine can outlive the caller's string. As in
// _createKeys, the result is left for _running to draw.
QCoro::Task<> OnboardingPage::_newKey(QString password) {
    QPointer<OnboardingPage> self(this);
    E2EEService &e2ee = _state.e2ee();
    const QString key = co_await e2ee.newRecoveryKey(password);
    if (self)
        _recoveryKey = key;
}
