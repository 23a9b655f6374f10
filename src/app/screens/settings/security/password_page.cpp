/*
 * Lets the user change the account password. The fields are built once in the constructor, and the
 * page keeps its own reference to the application state. Both the button and Enter in the last
 * field lead to save(), which starts the coroutine unless one is running. The coroutine checks the
 * new password locally, sends the change and closes the page only on success.
 */
#include "screens/settings/security/password_page.h"

#include "api/detached.h"
#include "api/json.h"
#include "l10n/l10n.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "state/signup_checks.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/password_strength.h"
#include "widgets/settings_parts.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QWidget *passwordFields(const QList<QWidget *> &fields) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    for (QWidget *field : fields)
        layout->addWidget(field);
    return box;
}

} // namespace

PasswordPage::PasswordPage(AppState &state, QWidget *parent)
    : SettingsPage(l10n::trLang(state.locale(), QStringLiteral("password_title")), {}, {}, parent), _state(state) {
    setObjectName(QStringLiteral("password-page"));
    // Holds the constructor's state by reference and is called only while the constructor runs.
    const auto text = [&state](const char *key) { return l10n::trLang(state.locale(), QString::fromLatin1(key)); };
    _current = new PasswordField({.label = text("password_current")});
    _current->field()->setObjectName(QStringLiteral("password-current"));
    _new = new PasswordField({.label = text("password_new"), .helper = text("password_rules"), .strength = true});
    _new->field()->setObjectName(QStringLiteral("password-new"));
    // Only this last field submits on Enter. That path does not pass through the button, so
    // disabling the button alone would not stop it.
    _confirm = new PasswordField({.label = text("password_confirm"), .onSubmit = [this] { save(); }});
    _confirm->field()->setObjectName(QStringLiteral("password-confirm"));
    _button = new KitButton(text("change_password"), KitButton::Style::filled);
    _button->setObjectName(QStringLiteral("change-password"));
    connect(_button, &QAbstractButton::clicked, this, &PasswordPage::save);
    setChildren({new SettingsHeader(QStringLiteral("password"), std::nullopt, {}, text("password_intro")),
                 new SettingsCard({passwordFields({_current, _new, _confirm}), new SettingsButton(_button)},
                                  {.dividers = false}),
                 new SettingsNote(text("password_forgot_note"))});
}

// Gives the key of the text that explains the refusal, or an empty string when the password may be
// sent. A mismatch is reported first, whatever the strength.
QString PasswordPage::refusal(const QString &newPassword, const QString &confirmation) {
    if (newPassword != confirmation)
        return QStringLiteral("password_mismatch");
    // A strength below 2 is refused, and the length only picks the explanation: from 10 characters
    // on the password is called too simple, below that the rules are shown. Characters are counted
    // as code points, so nine emoji of two UTF-16 units each count as 9 and not 18.
    if (passwordStrength(newPassword) < 2)
        return newPassword.toUcs4().size() >= 10 ? QStringLiteral("err_too_simple_password")
                                                 : QStringLiteral("password_rules");
    return {};
}

void PasswordPage::save() {
    if (_busy)
        return;
    runDetached(_save(), lcSettingsPages(), "password change: ");
}

QCoro::Task<> PasswordPage::_save() {
    // The texts are copied before the first wait, so what is checked is also what is sent, even if
    // the user types on meanwhile.
    const QString current = _current->field()->text();
    const QString next = _new->field()->text();
    const QString refused = refusal(next, _confirm->field()->text());
    if (!refused.isEmpty()) {
        showMessage(this, l10n::trLang(_state.locale(), refused));
        co_return;
    }
    QPointer<PasswordPage> self(this);
    // Set before the first wait, so a second press finds the flag already up when save() looks at
    // it. A refused password returns earlier and never sets it.
    setBusy(true);
    AppState *state = &_state;
    const std::function<QCoro::Task<>()> change = [state, current, next]() -> QCoro::Task<> {
        co_await state->changePassword(current, next);
    };
    const bool changed = co_await runAction(this, change, l10n::trLang(_state.locale(), QStringLiteral("password_changed")));
    if (!self)
        co_return;
    // The page is released on success and on failure alike. After a failure it stays open with the
    // typed texts, so the user can correct them and try again.
    setBusy(false);
    if (changed)
        closePage(this);
}

// Changes the flag and the button together: the flag stops repeats by either path, and the button
// shows that the page is waiting.
void PasswordPage::setBusy(bool busy) {
    _busy = busy;
    _button->setEnabled(!busy);
}
