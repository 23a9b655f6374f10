/*
 * Asks for one secret, checks it through LockAccess and closes as accepted when it is right. Input
 * goes from submit() to check(); a wrong answer goes on to wrongSecret() after a pause, and then
 * back to the user. All of these steps change _busy, _errorText or the timers and leave the
 * widgets to refresh(), which derives them from those members and the remaining wait.
 */
#include "screens/lock/code_dialog.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/lock/code_field.h"
#include "screens/lock/lock_access.h"
#include "screens/lock/wait_text.h"
#include "state/app_state_logging.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CodeDialog::CodeDialog(LockAccess &access, Clock &clock, Secret secret, const QString &title, const QString &language,
                       QWidget *parent)
    : QDialog(parent), _access(access), _clock(clock), _secret(secret), _language(language) {
    const bool confirm = !title.isEmpty();
    const auto tr = [&](const char *key) { return l10n::trLang(language, QString::fromLatin1(key)); };

    auto *heading = new QLabel(confirm ? tr("confirm_identity_title")
                               : secret == Secret::code ? tr("lock_code_title")
                                                        : tr("password_title"));
    heading->setFont(toolkit::Theme::current().font(toolkit::TextStyle::titleLarge));
    setAccessibleName(heading->text());

    if (secret == Secret::code) {
        _field = makeCodeField(QStringLiteral("secretField"), tr("lock_code_hint"));
    } else {
        _field = new QLineEdit;
        _field->setObjectName(QStringLiteral("secretField"));
        _field->setEchoMode(QLineEdit::Password);
        _field->setPlaceholderText(tr("password"));
        _field->setAccessibleName(_field->placeholderText());
    }
    connect(_field, &QLineEdit::returnPressed, this, &CodeDialog::submit);

    _error = makeErrorLine();

    auto *cancel = new KitButton(tr("cancel"), KitButton::Style::text);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    _submit = new KitButton(confirm ? tr("confirm") : tr("unlock"), KitButton::Style::filled);
    _submit->setObjectName(QStringLiteral("submitButton"));
    connect(_submit, &QAbstractButton::clicked, this, &CodeDialog::submit);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(_submit);
    setMinimumWidth(320);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(_field);
    layout->addWidget(_error);
    layout->addLayout(buttons);

    // Comes after all widgets are made, since refresh() uses them. A wait left over from an
    // earlier dialog is picked up here, so the field can start out disabled.
    startCountdown();
    refresh();
    _field->setFocus();
}

void CodeDialog::submit() {
    // The Return key comes here directly, whatever the state of the button, so the running check
    // and the wait are tested again. A password has no wait.
    const bool waiting = _secret == Secret::code && _access.lockCodeWait() > Clock::Duration::zero();
    if (_busy || waiting)
        return;
    _busy = true;
    refresh();
    runDetached(check(_field->text()), lcState(), "secret check: ");
}

// The text is taken by value, so the coroutine has its own copy while it is suspended and the
// field can change.
QCoro::Task<> CodeDialog::check(QString text) {
    QPointer<CodeDialog> self(this);
    bool right = false;
    if (_secret == Secret::code) {
        right = co_await _access.checkLockCode(text);
    } else {
        right = co_await _access.checkPassword(text);
    }
    if (!self)
        co_return;
    if (right) {
        accept();
        co_return;
    }
    // _busy stays true during this second, so the next try cannot start before the error is shown.
    // The handle is a member, which ties the pending call to the dialog's life.
    _pause = _clock.singleShot(std::chrono::seconds(1), [this] { wrongSecret(); });
}

void CodeDialog::wrongSecret() {
    _field->clear();
    _busy = false;
    _errorText = l10n::trLang(_language, _secret == Secret::code ? QStringLiteral("lock_code_wrong")
                                                                 : QStringLiteral("err_invalid_password"));
    // The failed check may have begun a wait, so the countdown is looked at again before the
    // widgets are updated.
    startCountdown();
    refresh();
}

void CodeDialog::startCountdown() {
    _ticker = {};
    if (_secret != Secret::code || _access.lockCodeWait() <= Clock::Duration::zero())
        return;
    // Refreshing comes before the test, so that the tick that finds the wait over also enables the
    // field. With 2.5 seconds left, the ticks after 1 and 2 seconds show the time, and the one
    // after 3 seconds ends the count.
    _ticker = _clock.periodic(std::chrono::seconds(1), [this] {
        refresh();
        if (_access.lockCodeWait() <= Clock::Duration::zero())
            _ticker = {};
    });
}

void CodeDialog::refresh() {
    const Clock::Duration wait = _secret == Secret::code ? _access.lockCodeWait() : Clock::Duration::zero();
    const bool waiting = wait > Clock::Duration::zero();
    _field->setEnabled(!waiting);
    _submit->setEnabled(!_busy && !waiting);
    // The wait text hides the error without erasing it: _errorText shows again when the wait is
    // over. A running check disables only the button, while a wait disables the field too.
    _error->setText(waiting ? l10n::trLang(_language, QStringLiteral("lock_code_wait"), {{QStringLiteral("time"), waitText(wait)}})
                            : _errorText);
    _error->setVisible(!_error->text().isEmpty());
}
