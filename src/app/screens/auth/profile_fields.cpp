/*
 * Builds the profile part of a new account's form and keeps its hints current while the user
 * types. The texts live in the owner's ProfileTexts, held by reference, so they outlast this
 * widget when the owner redraws and must not be destroyed before it. A change of the display name
 * may rewrite the username, and a change of either name refreshes both name errors.
 * profileRefusal() is the separate check of the same record as a whole, for use before sending.
 */
#include "screens/auth/profile_fields.h"

#include "l10n/l10n.h"
#include "screens/auth/form_parts.h"
#include "screens/auth/profile_rules.h"
#include "state/signup_checks.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/password_strength.h"
#include "widgets/phone_format.h"

#include <QEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

// Keeps only the characters a username may hold, as they are typed or pasted.
class UsernameValidator : public QValidator {
public:
    using QValidator::QValidator;
    // The caret is recomputed by filtering only the text before it: "an na" with the caret at 3
    // becomes "anna" with the caret at 2. The result is Acceptable even for a text that is too
    // short, because QLineEdit withholds returnPressed otherwise; the length is left to
    // usernameOk().
    State validate(QString &input, int &position) const override {
        const QString kept = usernameInput(input);
        if (kept != input) {
            position = int(usernameInput(input.left(position)).size());
            input = kept;
        }
        return Acceptable;
    }
};

} // namespace

// Callers have to tell an empty result from a refusal without a message: with a good password pair
// and the username "ab", a refusal is returned whose messageKey is not set.
std::optional<ProfileRefusal> profileRefusal(const ProfileTexts &texts) {
    if (const auto problem = passwordProblem(texts.password, texts.confirmation))
        return ProfileRefusal{*problem};
    if (!usernameOk(texts.username))
        return ProfileRefusal{};
    return std::nullopt;
}

ProfileFields::ProfileFields(const QString &language, ProfileTexts &texts, std::function<void()> submit,
                             bool showFieldErrors, QWidget *parent)
    : QWidget(parent), _language(language), _texts(texts), _showFieldErrors(showFieldErrors) {
    const auto tr = [this](const char *key) { return l10n::tr(_language, QString::fromLatin1(key)); };
    const Theme &theme = Theme::current();

    QLineEdit *name = makeTextField(QStringLiteral("display-name"));
    QLineEdit *username = makeTextField(QStringLiteral("username"));
    bindText(name, texts.displayName, [this, username](const QString &text) {
        // A suggestion is written only while the user has not typed a username, so it never
        // replaces their own text.
        if (!_texts.usernameTyped)
            username->setText(suggestUsername(text));
        showNameErrors();
    });
    _displayName = new LabelledField(name, tr("display_name"));

    username->setValidator(new UsernameValidator(username));
    // The same limit as in usernameInput() and usernameOk(); the three have to change together.
    username->setMaxLength(32);
    username->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    username->addAction(QIcon(toolkit::icon(QStringLiteral("alternate_email"), theme.color(ColorRole::onSurfaceVariant))),
                        QLineEdit::LeadingPosition);
    bindText(username, texts.username, [this](const QString &) { showNameErrors(); });
    // textEdited is not emitted for setText(), so a suggestion does not count as typed. Emptying
    // the field by hand clears the flag, and the display name suggests again.
    connect(username, &QLineEdit::textEdited, this, [this](const QString &text) { _texts.usernameTyped = !text.isEmpty(); });
    _username = new LabelledField(username, tr("username"), tr("username_help") + u'\n' + tr("username_permanent"));

    QLineEdit *phone = makeTextField(QStringLiteral("phone"));
    phone->setPlaceholderText(QStringLiteral("+41 79 123 45 67"));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phone->addAction(toolkit::icon(QStringLiteral("smartphone"), theme.color(ColorRole::onSurfaceVariant)),
                     QLineEdit::LeadingPosition);
    QAction *why = phone->addAction(toolkit::icon(QStringLiteral("info_outline"), theme.color(ColorRole::onSurfaceVariant)),
                                    QLineEdit::TrailingPosition);
    why->setObjectName(QStringLiteral("handsfree-why"));
    why->setToolTip(tr("handsfree_why_title"));
    connect(why, &QAction::triggered, this, [this] { showHandsfreeInfo(this, false); });
    nameFieldIcons(username);
    nameFieldIcons(phone);
    PhoneNumberFormatter::attach(phone);
    bindText(phone, texts.phone);
    // Lets eventFilter() see the phone field's focus changes.
    phone->installEventFilter(this);
    _phone = new LabelledField(phone, tr("handsfree_phone"),
                               tr("handsfree_optional") + QStringLiteral(" · ") + tr("handsfree_recommended"));

    auto *password = new PasswordField({tr("password"), tr("password_rules"), true, {}, true});
    password->field()->setObjectName(QStringLiteral("password"));
    bindText(password->field(), texts.password);
    // Only this last field gets the submit action; Return in the fields before it moves on or does
    // nothing here.
    auto *confirmation = new PasswordField({tr("password_confirm"), {}, true, submit, false});
    confirmation->field()->setObjectName(QStringLiteral("password-confirm"));
    bindText(confirmation->field(), texts.confirmation);

    // The keyboard's next action walks the first three fields.
    connect(name, &QLineEdit::returnPressed, username, [username] { username->setFocus(); });
    connect(username, &QLineEdit::returnPressed, phone, [phone] { phone->setFocus(); });
    connect(phone, &QLineEdit::returnPressed, password->field(), [password] { password->field()->setFocus(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget *field : {static_cast<QWidget *>(_displayName), static_cast<QWidget *>(_username), _phone,
                           static_cast<QWidget *>(password), static_cast<QWidget *>(confirmation)})
        layout->addWidget(field);
    // Called once both labelled fields exist, since it uses their pointers; texts restored from
    // the record get their hints at once.
    showNameErrors();
}

// A reserved name is reported at any time and goes before the format error. The format error waits
// for _showFieldErrors, which is fixed at construction, so "ab" shows no hint until the owner
// builds the fields anew with the flag set.
void ProfileFields::showNameErrors() {
    const QLocale &language = _language;
    _displayName->setError(reservedNameError(language, _texts.displayName, QStringLiteral("err_reserved_display_name"))
                               .value_or(QString()));
    QString usernameError =
        reservedNameError(language, _texts.username, QStringLiteral("err_reserved_username")).value_or(QString());
    if (usernameError.isEmpty() && _showFieldErrors && !usernameOk(_texts.username))
        usernameError = l10n::tr(language, QStringLiteral("err_invalid_username"));
    _username->setError(usernameError);
}

// An empty phone field gets a "+" on focus, with the caret after it, and loses it again if nothing
// was added. The event is passed on, so the line edit still handles its own focus change.
bool ProfileFields::eventFilter(QObject *watched, QEvent *event) {
    auto *phone = qobject_cast<QLineEdit *>(watched);
    if (phone && event->type() == QEvent::FocusIn && phone->text().isEmpty()) {
        phone->setText(QStringLiteral("+"));
        phone->setCursorPosition(1);
    } else if (phone && event->type() == QEvent::FocusOut && phone->text().trimmed() == u"+") {
        phone->clear();
    }
    return QWidget::eventFilter(watched, event);
}
