/*
 * Draws two password forms and runs their requests: one asks for a reset link, the other sets a
 * new password with a token. Each screen keeps the typed texts and its progress in members, and
 * build() picks the form or the closing notice from them. The coroutines change those members and
 * then call render(), which replaces all the widgets. They are started detached from the widgets,
 * so after each await they check that the screen still exists before touching it.
 */
#include "screens/auth/password_screens.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/auth/auth_state.h"
#include "screens/auth/form_parts.h"
#include "screens/auth/profile_rules.h"
#include "toolkit/router.h"
#include "widgets/auth_scaffold.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/password_strength.h"
#include "widgets/text_label.h"

#include <QCheckBox>
#include <QStyle>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

Q_LOGGING_CATEGORY(lcPassword, "velmora.screens.password")

namespace {

// The screen is the connection's context, so the handler is dropped with it. The router is
// captured by reference and has to outlive the screen.
KitButton *backToLogin(RebuiltScreen *screen, toolkit::Router &router) {
    KitButton *link = makeLinkButton(screen->text(QStringLiteral("back_to_login")), QStringLiteral("back-to-login"));
    QObject::connect(link, &QAbstractButton::clicked, screen, [&router] { router.go(QStringLiteral("/login")); });
    return link;
}

} // namespace

ForgotPasswordScreen::ForgotPasswordScreen(AuthState &state, toolkit::Router &router, std::optional<QString> email,
                                           QWidget *parent)
    : RebuiltScreen(state, parent), _router(router), _email(email.value_or(QString())) {
    // The first drawing happens here because build() is still pure virtual while the base
    // constructors run. It also reads _email, which is set by this point.
    render();
}

QCoro::Task<> ForgotPasswordScreen::_send() {
    if (_email.trimmed().isEmpty()) {
        _error = text(QStringLiteral("forgot_missing"));
        render();
        co_return;
    }
    // The screen may be destroyed while the request is pending, and self is null then. The state
    // reference and the e-mail copy are locals, so the request itself needs nothing from the
    // screen.
    QPointer<ForgotPasswordScreen> self(this);
    AuthState &state = this->state();
    _busy = true;
    _error.reset();
    // Drawn before the await, so the form shows the pending request and no longer shows the last
    // error.
    render();
    const QString email = _email;
    // Named: g++ 12 destroys a temporary handed straight to an awaited call twice.
    std::function<QCoro::Task<>()> request = [&state, email]() { return state.forgotPassword(email); };
    const bool sent = co_await runAction(this, request);
    if (!self)
        co_return;
    // Either result ends the busy state: true makes build() show the notice, false brings the form
    // back with the address still in _email.
    _busy = false;
    _sent = sent;
    render();
}

// Returns a fresh tree that render() puts in the layout and discards at the next drawing, so no
// widget pointer made here may be kept in a member.
QWidget *ForgotPasswordScreen::build() {
    const auto tr = [this](const char *key) { return text(QString::fromLatin1(key)); };
    QList<QWidget *> children;
    if (_sent) {
        QLabel *sent = plainTextLabel(tr("forgot_sent"), TextStyle::bodyMedium, ColorRole::onSurface);
        sent->setObjectName(QStringLiteral("forgot-sent"));
        children.append(sent);
    } else {
        children.append(plainTextLabel(tr("forgot_help"), TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
        QLineEdit *email = bindText(makeTextField(QStringLiteral("forgot-email")), _email);
        email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        connect(email, &QLineEdit::returnPressed, this, [this] {
            // The Return key does not go through the button, so this check is what stops it from
            // starting a second request while one is pending.
            if (!_busy)
                runDetached(_send(), lcPassword(), "reset link: ");
        });
        children.append(new LabelledField(email, tr("email")));
        children.append(makeFormError(_error.value_or(QString())));
        auto *send = new BusyButton(tr("send_link"), QStringLiteral("forgot-send"));
        send->setBusy(false, !_busy);
        connect(send, &BusyButton::clicked, this, [this] { runDetached(_send(), lcPassword(), "reset link: "); });
        children.append(send);
    }
    children.append(backToLogin(this, _router));
    auto *scaffold = new AuthScaffold(tr("forgot_title"), children, false);
    scaffold->setObjectName(QStringLiteral("forgot-screen"));
    return scaffold;
}

ResetPasswordScreen::ResetPasswordScreen(AuthState &state, toolkit::Router &router, QString token, QWidget *parent)
    : RebuiltScreen(state, parent), _router(router), _token(std::move(token)) {
    render();
}

// A pair that fails the local rules never reaches the service: "abc" with "abd" shows the mismatch
// text and returns. Otherwise token, password and choice are copied first, so edits made during
// the await do not alter the request.
QCoro::Task<> ResetPasswordScreen::_submit() {
    if (const auto problem = passwordProblem(_password, _confirmation)) {
        _error = text(*problem);
        render();
        co_return;
    }
    QPointer<ResetPasswordScreen> self(this);
    AuthState &state = this->state();
    const QString token = _token;
    const QString password = _password;
    const bool removePasskeys = _removePasskeys;
    try {
        co_await state.resetPassword(token, password, removePasskeys);
        if (self)
            _done = true;
    } catch (const std::exception &failure) {
        // The message is built from the local state reference, and self guards the write to the
        // member, as it does after a success.
        if (self)
            _error = l10n::trError(QLocale(state.language()), failure);
    }
    if (self)
        render();
}

QWidget *ResetPasswordScreen::build() {
    const auto tr = [this](const char *key) { return text(QString::fromLatin1(key)); };
    // Shared by the save button and the confirmation field, so both take the same path through the
    // checks in _submit().
    const auto submit = [this] { runDetached(_submit(), lcPassword(), "reset: "); };
    QList<QWidget *> children;
    if (_done) {
        QLabel *done = plainTextLabel(tr("reset_done"), TextStyle::bodyMedium, ColorRole::onSurface);
        done->setObjectName(QStringLiteral("reset-done"));
        children.append(done);
    } else {
        auto *password = new PasswordField({tr("password_new"), tr("password_rules"), true, {}, true});
        password->field()->setObjectName(QStringLiteral("reset-password"));
        bindText(password->field(), _password);
        auto *confirmation = new PasswordField({tr("password_confirm"), {}, true, submit, false});
        confirmation->field()->setObjectName(QStringLiteral("reset-confirm"));
        bindText(confirmation->field(), _confirmation);
        children.append(password);
        children.append(confirmation);
        children.append(makeFormError(_error.value_or(QString())));
        auto *remove = new QCheckBox(tr("reset_remove_passkeys"));
        remove->setObjectName(QStringLiteral("reset-remove-passkeys"));
        // Restored from the member because each drawing makes a new box. It is set before the
        // connection below, so restoring it does not run the handler.
        remove->setChecked(_removePasskeys);
        connect(remove, &QCheckBox::toggled, this, [this](bool on) { _removePasskeys = on; });
        children.append(remove);
        QLabel *sub = plainTextLabel(tr("reset_remove_passkeys_sub"), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
        // Under the box's text, not under the box.
        const QStyle *style = remove->style();
        // The indent is the box's width plus its gap to the label, asked from the style: 16 and 6
        // would give a left margin of 22.
        sub->setContentsMargins(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, remove) +
                                    style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, remove),
                                0, 0, 0);
        children.append(sub);
        // It stays enabled while a request runs.
        auto *save = new BusyButton(tr("save"), QStringLiteral("reset-save"));
        connect(save, &BusyButton::clicked, this, submit);
        children.append(save);
    }
    children.append(backToLogin(this, _router));
    auto *scaffold = new AuthScaffold(tr("reset_title"), children, false);
    scaffold->setObjectName(QStringLiteral("reset-screen"));
    return scaffold;
}
