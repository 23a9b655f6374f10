/*
 * Builds the account's modal questions and turns each one's outcome into a plain value. Each
 * function fills a column of widgets, hands it with its buttons to answeredYes and suspends until
 * the dialog is answered. The fields may be gone by then, so typed text is read from shared
 * strings that mirrored keeps up to date, not from the widgets. Without a context widget, or
 * without a confirmation, the answer is none, or false for the removal question. Nothing here
 * checks what was typed or talks to a server; that is left to the caller.
 */
#include "screens/account/account_dialogs.h"

#include "l10n/l10n.h"
#include "screens/auth/form_parts.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/answer_dialog.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/password_strength.h"
#include "widgets/qr_code.h"
#include "widgets/text_label.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Keys are Latin-1 literals, so call sites can choose between two of them with a plain
// conditional.
QString tr(const QLocale &locale, const char *key, const l10n::Params &params = {}) {
    return l10n::tr(locale, QString::fromLatin1(key), params);
}

// A scrolling area that asks for all of its content: the dialog is as tall as
// the column where the window has room, and scrolls only where it has not.
class WholeScroll : public QScrollArea {
public:
    QSize sizeHint() const override {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        // The bar's width is added so that the column keeps its full width when the bar appears.
        return content + QSize(verticalScrollBar()->sizeHint().width(), 0);
    }
};

// A column of the dialog's content, 360 wide (narrower in a narrow window),
// that scrolls when the window is short.
QWidget *scrollingColumn(QWidget *column) {
    column->setMaximumWidth(360);
    auto *scroll = new WholeScroll;
    // The scroll area takes ownership of the column, so deleting the scroll area deletes the
    // content too.
    scroll->setWidget(column);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The limit leaves room for the column's 360 plus the bar; 360 alone would squeeze the column
    // as soon as it scrolls.
    scroll->setMaximumWidth(360 + scroll->verticalScrollBar()->sizeHint().width());
    // Neither the viewport nor the column paints a background, so the dialog's own surface shows
    // through.
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    return scroll;
}

void focusSoon(QWidget *field) {
    QPointer<QWidget> target(field);
    // Focus is set from the event loop, because the field is not yet in a shown dialog when this
    // is called. The field is also the timer's context, so the call is dropped if the field is
    // deleted first.
    QTimer::singleShot(0, field, [target] {
        if (target)
            target->setFocus();
    });
}

// Keeps the field's text where the caller reads it once the dialog is gone.
std::shared_ptr<QString> mirrored(QLineEdit *field) {
    // Starts from the present text, so a field that is never edited still gives its initial value.
    // The connection holds a share of the string and ends with the field; the caller's share keeps
    // the last text readable after that.
    auto text = std::make_shared<QString>(field->text());
    QObject::connect(field, &QLineEdit::textChanged, field, [text](const QString &now) { *text = now; });
    return text;
}

QLineEdit *numericField(const QString &key) {
    QLineEdit *field = makeTextField(key);
    // This is a hint to on-screen keyboards; it does not reject letters from a physical one.
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

} // namespace

// The strings are taken by value because the coroutine outlives the call that started it, and
// references could dangle across the await.
QCoro::Task<std::optional<QString>> askTotpSetup(QWidget *context, QString uri, QString secret) {
    if (!context)
        co_return std::nullopt;
    const QLocale locale = context->locale();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(plainTextLabel(tr(locale, "two_factor"), TextStyle::titleLarge, ColorRole::onSurface));
    layout->addWidget(plainTextLabel(tr(locale, "totp_setup_help"), TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    auto *qr = new QrCodeView(uri, 200, 8);
    qr->setObjectName(QStringLiteral("totp-setup-qr"));
    qr->setAccessibleName(tr(locale, "onb_totp_qr"));
    layout->addWidget(qr, 0, Qt::AlignHCenter);
    layout->addWidget(plainTextLabel(tr(locale, "totp_secret"), TextStyle::labelSmall, ColorRole::onSurfaceVariant));
    QLabel *shownSecret = plainTextLabel(secret, TextStyle::bodyMedium, ColorRole::onSurface);
    shownSecret->setObjectName(QStringLiteral("totp-setup-secret"));
    shownSecret->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The secret can be selected and copied, for an authenticator on the same device.
    shownSecret->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    shownSecret->setAccessibleName(secret);
    layout->addWidget(shownSecret);
    QLineEdit *code = numericField(QStringLiteral("totp-setup-code"));
    layout->addWidget(new LabelledField(code, tr(locale, "totp_code")));
    // Return in the code field finishes the dialog with true, as a confirmation, whatever the
    // field holds; an empty or short code reaches the caller too.
    QObject::connect(code, &QLineEdit::returnPressed, code, [code] { OverlayHost::finish(code, true); });
    // Set up before the await, since the field must not be touched after it.
    const std::shared_ptr<QString> typed = mirrored(code);
    focusSoon(code);
    const QList<QWidget *> buttons{answerButton(tr(locale, "cancel"), KitButton::Style::text, QStringLiteral("totp-setup-cancel"), false),
                                   answerButton(tr(locale, "enable"), KitButton::Style::filled, QStringLiteral("totp-setup-enable"), true)};
    if (!co_await answeredYes(context, dialogContent(scrollingColumn(column), buttons)))
        co_return std::nullopt;
    co_return *typed;
}

QCoro::Task<std::optional<TotpDisableAnswer>> askTotpDisable(QWidget *context, bool admin) {
    if (!context)
        co_return std::nullopt;
    const QLocale locale = context->locale();
    const Theme &theme = Theme::current();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(toolkit::icon(QStringLiteral("warning"), theme.color(ColorRole::error), 32).pixmap(32, 32));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(plainTextLabel(tr(locale, "totp_disable_title"), TextStyle::titleLarge, ColorRole::onSurface));
    // An administrator gets a different warning; the rest of the dialog is the same for both.
    layout->addWidget(plainTextLabel(tr(locale, admin ? "totp_disable_warning_admin" : "totp_disable_warning"),
                                     TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    auto *password = new PasswordField({tr(locale, "password"), {}, true, {}, false});
    password->field()->setObjectName(QStringLiteral("totp-disable-password"));
    layout->addWidget(password);

    // Both ways stay built; the switch shows one, so what was typed in the other stays.
    QLineEdit *code = numericField(QStringLiteral("totp-disable-code"));
    auto *byCode = new LabelledField(code, tr(locale, "totp_code"));
    layout->addWidget(byCode);
    auto *byKey = new QWidget;
    auto *keyLayout = new QVBoxLayout(byKey);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    keyLayout->setSpacing(8);
    keyLayout->addWidget(plainTextLabel(tr(locale, "totp_disable_recovery_prompt"), TextStyle::bodyMedium,
                                        ColorRole::onSurfaceVariant));
    QLineEdit *key = makeTextField(QStringLiteral("totp-disable-recovery"));
    key->setPlaceholderText(QStringLiteral("XXXX-XXXX-…"));
    key->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    key->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    keyLayout->addWidget(new LabelledField(key, tr(locale, "e2ee_recovery_enter")));
    layout->addWidget(byKey);
    // The dialog opens on the code; the recovery key's part appears when the switch is clicked.
    byKey->hide();
    KitButton *toggle = makeLinkButton(tr(locale, "totp_lost_link"), QStringLiteral("totp-disable-switch"));
    layout->addWidget(toggle, 0, Qt::AlignLeft);
    // Shared between the click handler and this coroutine, so that the chosen way can still be
    // read after the dialog and its switch are gone.
    auto recovery = std::make_shared<bool>(false);
    // Captured by value: the pointers, the locale and a share of the flag. Each click flips the
    // flag first, and visibility, link text and focus all follow from the new value.
    QObject::connect(toggle, &QAbstractButton::clicked, toggle, [=] {
        *recovery = !*recovery;
        byCode->setVisible(!*recovery);
        byKey->setVisible(*recovery);
        toggle->setText(tr(locale, *recovery ? "totp_use_code_link" : "totp_lost_link"));
        if (*recovery)
            key->setFocus();
        else
            code->setFocus();
    });

    // All three fields are mirrored from the start, whichever way is shown, so switching back and
    // forth loses nothing.
    const std::shared_ptr<QString> typedPassword = mirrored(password->field());
    const std::shared_ptr<QString> typedCode = mirrored(code);
    const std::shared_ptr<QString> typedKey = mirrored(key);
    KitButton *disable = answerButton(tr(locale, "disable"), KitButton::Style::filled, QStringLiteral("totp-disable-confirm"), true);
    // The error colours mark the confirming button as the one that takes something away.
    disable->setAccent(theme.color(ColorRole::error), theme.color(ColorRole::onError));
    const QList<QWidget *> buttons{answerButton(tr(locale, "cancel"), KitButton::Style::text, QStringLiteral("totp-disable-cancel"), false),
                                   disable};
    if (!co_await answeredYes(context, dialogContent(scrollingColumn(column), buttons)))
        co_return std::nullopt;
    // The code is filled in even when the recovery key was chosen, so a caller must go by whether
    // recoveryKey is set, not by whether code is empty. A chosen but blank key gives a set, empty
    // string.
    TotpDisableAnswer answer{*typedPassword, *typedCode, std::nullopt};
    if (*recovery)
        answer.recoveryKey = *typedKey;
    co_return answer;
}

QCoro::Task<std::optional<QString>> askPasskeyName(QWidget *context, QString name) {
    if (!context)
        co_return std::nullopt;
    const QLocale locale = context->locale();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(plainTextLabel(tr(locale, "passkey_rename"), TextStyle::titleLarge, ColorRole::onSurface));
    QLineEdit *field = makeTextField(QStringLiteral("passkey-name"));
    // The limit also applies to the text set next: a present name of 70 characters is cut to its
    // first 60.
    field->setMaxLength(60);
    field->setText(name);
    layout->addWidget(new LabelledField(field, tr(locale, "passkey_name")));
    QObject::connect(field, &QLineEdit::returnPressed, field, [field] { OverlayHost::finish(field, true); });
    // Mirrored after the present name is set, so confirming without an edit answers that name
    // rather than an empty string.
    const std::shared_ptr<QString> typed = mirrored(field);
    focusSoon(field);
    // This column is not put into a scrolling area, as it holds just a title and one field.
    column->setMinimumWidth(320);
    const QList<QWidget *> buttons{answerButton(tr(locale, "cancel"), KitButton::Style::text, QStringLiteral("passkey-name-cancel"), false),
                                   answerButton(tr(locale, "save"), KitButton::Style::filled, QStringLiteral("passkey-name-save"), true)};
    if (!co_await answeredYes(context, dialogContent(column, buttons)))
        co_return std::nullopt;
    co_return *typed;
}

QCoro::Task<bool> askPasskeyRemoval(QWidget *context, QString name) {
    if (!context)
        co_return false;
    const QLocale locale = context->locale();
    const Theme &theme = Theme::current();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(plainTextLabel(tr(locale, "passkey_remove_title"), TextStyle::titleLarge, ColorRole::onSurface));
    layout->addWidget(plainTextLabel(tr(locale, "passkey_remove_body", {{QStringLiteral("name"), name}}),
                                     TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    column->setMaximumWidth(400);
    KitButton *remove = answerButton(tr(locale, "passkey_remove"), KitButton::Style::filled, QStringLiteral("passkey-remove-confirm"), true);
    remove->setAccent(theme.color(ColorRole::error), theme.color(ColorRole::onError));
    const QList<QWidget *> buttons{answerButton(tr(locale, "cancel"), KitButton::Style::text, QStringLiteral("passkey-remove-cancel"), false),
                                   remove};
    // Cancelling and closing the dialog in another way both give false, so removal needs the
    // explicit button.
    co_return co_await answeredYes(context, dialogContent(column, buttons));
}
