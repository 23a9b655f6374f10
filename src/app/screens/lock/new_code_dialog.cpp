/*
 * Asks for a code twice and stores it through the lock access. save() checks both fields first and
 * shows what is wrong; only a pair that passes goes to store(), which runs detached while the
 * dialog stays open. Success accepts the dialog, and a failure shows its text and lets the user
 * try again. _busy spans the whole store, so a second save cannot start meanwhile.
 */
#include "screens/lock/new_code_dialog.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/lock/code_field.h"
#include "screens/lock/lock_access.h"
#include "state/app_state_logging.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

NewCodeDialog::NewCodeDialog(LockAccess &access, Purpose purpose, const QString &language, QWidget *parent)
    : QDialog(parent), _access(access), _language(language) {
    const auto tr = [&](const char *key) { return l10n::trLang(language, QString::fromLatin1(key)); };
    auto *heading = new QLabel(purpose == Purpose::create ? tr("lock_code_create_title") : tr("lock_code_change"));
    heading->setFont(toolkit::Theme::current().font(toolkit::TextStyle::titleLarge));
    auto *description = new QLabel(tr("lock_code_create_desc"));
    description->setWordWrap(true);

    _code = makeCodeField(QStringLiteral("codeField"), tr("lock_code_hint"));
    _confirm = makeCodeField(QStringLiteral("confirmField"), tr("lock_code_confirm"));
    connect(_confirm, &QLineEdit::returnPressed, this, &NewCodeDialog::save);
    _error = makeErrorLine();

    auto *cancel = new KitButton(tr("cancel"), KitButton::Style::text);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    _save = new KitButton(tr("save"), KitButton::Style::filled);
    _save->setObjectName(QStringLiteral("saveButton"));
    connect(_save, &QAbstractButton::clicked, this, &NewCodeDialog::save);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(_save);
    setMinimumWidth(320);
    auto *layout = new QVBoxLayout(this);
    for (QWidget *child : std::initializer_list<QWidget *>{heading, description, _code, _confirm, _error})
        layout->addWidget(child);
    layout->addLayout(buttons);
    _code->setFocus();
}

// An empty key clears and hides the line, so a check that passes also removes the message of an
// earlier try.
void NewCodeDialog::showError(const QString &key) {
    _error->setText(key.isEmpty() ? QString() : l10n::trLang(_language, key));
    _error->setVisible(!key.isEmpty());
}

void NewCodeDialog::save() {
    if (_busy)
        return;
    const QString wrong = newCodeProblem(_code->text(), _confirm->text());
    showError(wrong);
    if (!wrong.isEmpty())
        return;
    // Disabling the button is not enough: Enter in the second field also calls save(), and this
    // flag stops it there.
    _busy = true;
    _save->setEnabled(false);
    runDetached(store(_code->text()), lcState(), "secret code: ");
}

QCoro::Task<> NewCodeDialog::store(QString code) {
    // The dialog can be destroyed while the code is being stored, so after the co_await its
    // members are touched only once this pointer has been tested.
    QPointer<NewCodeDialog> self(this);
    bool saved = true;
    try {
        co_await _access.setLockCode(code);
    } catch (const std::exception &error) {
        saved = false;
        if (self)
            _error->setText(l10n::trError(QLocale(_language), error));
    }
    if (!self)
        co_return;
    if (saved) {
        accept();
        co_return;
    }
    _error->setVisible(true);
    _busy = false;
    _save->setEnabled(true);
}
