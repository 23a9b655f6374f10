/*
 * Asks the user for one piece of text in an overlay dialog and returns it, or none when there is
 * no answer. The three public functions each build their input and pass it to askText(), which
 * adds title and buttons, waits, and returns the text. They check the context before reading its
 * locale, and askText() looks for the host. An empty entry confirmed with the button comes back as
 * an empty string from askRecoveryKey() and askPasswordForNewKey(), but as none from
 * askTextValue().
 */
#include "screens/encryption/setup_dialogs.h"

#include "l10n/l10n.h"
#include "toolkit/overlay_host.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/password_strength.h"
#include "widgets/text_label.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;

namespace {

// A dialog with a title, one input and the actions "cancel" and `confirm`:
// the input's text on `confirm`, none otherwise.
QCoro::Task<std::optional<QString>> askText(QWidget *context, QString title, QWidget *input, QLineEdit *field,
                                            QString confirm) {
    // `input` is what the layout shows and `field` the line edit that is read and focused; they
    // may be the same widget or `field` may sit inside `input`. Strings are taken by value because
    // the coroutine suspends.
    OverlayHost *host = OverlayHost::of(context);
    if (!host) {
        // The input has no parent yet and this function has taken it over, so it must be freed
        // here; `field` goes with it.
        delete input;
        co_return std::nullopt;
    }
    const QLocale locale = context->locale();
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(plainTextLabel(title, TextStyle::titleLarge, ColorRole::onSurface));
    layout->addWidget(input);
    body->setMinimumWidth(320);
    auto *cancel = new KitButton(l10n::tr(locale, QStringLiteral("cancel")), KitButton::Style::text);
    cancel->setObjectName(QStringLiteral("ask-cancel"));
    auto *ok = new KitButton(confirm, KitButton::Style::filled);
    ok->setObjectName(QStringLiteral("ask-ok"));
    QObject::connect(cancel, &QAbstractButton::clicked, cancel, [cancel] { OverlayHost::finish(cancel, false); });
    QObject::connect(ok, &QAbstractButton::clicked, ok, [ok] { OverlayHost::finish(ok, true); });
    const QList<QWidget *> buttons{cancel, ok};
    QWidget *content = dialogContent(body, buttons);
    QPointer<QLineEdit> typed(field);
    // The focus is set from the event loop, after show() has put the content into the window. The
    // timer is bound to the field, so it doesn't fire once the field is gone.
    QTimer::singleShot(0, field, [typed] {
        if (typed)
            typed->setFocus();
    });
    const OverlayHost::Options options{OverlayHost::Kind::dialog, {}, context};
    // The field's text is read before the layer goes with it.
    auto text = std::make_shared<QString>();
    // The handler and the coroutine share the string, so the last text survives the field. Only
    // changes are recorded, so a field filled before this point would read as empty until edited.
    QObject::connect(field, &QLineEdit::textChanged, field, [text](const QString &now) { *text = now; });
    const std::optional<QVariant> answer = co_await host->show(content, options);
    // No answer means the layer closed by itself; false comes from the cancel button. Both give
    // none.
    if (!answer || !answer->toBool())
        co_return std::nullopt;
    co_return *text;
}

// The input under a text, 16 px apart; the input alone without one.
QWidget *explained(const QString &text, QWidget *input) {
    if (text.isEmpty())
        return input;
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    layout->addWidget(input);
    return box;
}

} // namespace

QCoro::Task<std::optional<QString>> askRecoveryKey(QWidget *context) {
    if (!context)
        co_return std::nullopt;
    const QLocale locale = context->locale();
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("recovery-key-field"));
    field->setAccessibleName(l10n::tr(locale, QStringLiteral("e2ee_recovery_enter")));
    field->setPlaceholderText(QStringLiteral("XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX"));
    field->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    styleTextField(field);
    // The line edit is both the input and the field here, as nothing is wrapped around it. The
    // text is returned as typed, so the caller has to deal with spaces and an empty entry.
    std::optional<QString> key = co_await askText(context, l10n::tr(locale, QStringLiteral("e2ee_recovery_enter")),
                                                  field, field, l10n::tr(locale, QStringLiteral("ok")));
    co_return key;
}

QCoro::Task<std::optional<QString>> askPasswordForNewKey(QWidget *context, QString explanation) {
    if (!context)
        co_return std::nullopt;
    const QLocale locale = context->locale();
    auto *password = new PasswordField({l10n::tr(locale, QStringLiteral("password")), {}, true, {}, false});
    password->field()->setObjectName(QStringLiteral("new-key-password"));
    // An empty explanation gives back the password widget itself, so the dialog then has no gap
    // above it.
    QWidget *input = explained(explanation, password);
    const QString title = l10n::tr(locale, QStringLiteral("e2ee_new_recovery_title"));
    const QString confirm = l10n::tr(locale, QStringLiteral("e2ee_new_recovery_button"));
    // The layout gets the whole password widget, while focus and text come from the line edit
    // inside it.
    std::optional<QString> typed = co_await askText(context, title, input, password->field(), confirm);
    co_return typed;
}

// `password` selects the input: a password widget, or a plain field for a code of up to six
// characters. `text` is the explanation above the input and, for a code, also the field's
// accessible name.
QCoro::Task<std::optional<QString>> askTextValue(QWidget *context, QString title, QString text, bool password) {
    if (!context)
        co_return std::nullopt;
    const QLocale locale = context->locale();
    QWidget *input = nullptr;
    QLineEdit *field = nullptr;
    if (password) {
        auto *passwordField = new PasswordField({l10n::tr(locale, QStringLiteral("password")), {}, true, {}, false});
        field = passwordField->field();
        field->setObjectName(QStringLiteral("ask-password"));
        input = passwordField;
    } else {
        field = new QLineEdit;
        field->setObjectName(QStringLiteral("ask-code"));
        field->setAccessibleName(text);
        field->setPlaceholderText(QStringLiteral("123456"));
        // The length is enforced, but the digits hint below is not: letters can still be typed, so
        // the caller can't rely on a number.
        field->setMaxLength(6);
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        styleTextField(field);
        input = field;
    }
    QWidget *body = explained(text, input);
    const QString ok = l10n::tr(locale, QStringLiteral("ok"));
    const std::optional<QString> typed = co_await askText(context, title, body, field, ok);
    // An entry of spaces alone counts as no answer, so a caller that gets a value has at least one
    // visible character; " 12345" comes back as "12345".
    if (!typed || typed->trimmed().isEmpty())
        co_return std::nullopt;
    co_return typed->trimmed();
}
