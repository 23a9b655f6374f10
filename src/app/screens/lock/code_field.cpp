/*
 * Holds the parts shared by the forms that take a secret code: the digit field, the check of a new
 * code and the error line.
 */
#include "screens/lock/code_field.h"

#include "crypto/chat_lock_code.h"
#include "toolkit/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

QLineEdit *makeCodeField(const QString &objectName, const QString &placeholder) {
    auto *field = new QLineEdit;
    field->setObjectName(objectName);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setMaxLength(12);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    // Short and empty input is accepted too, because QLineEdit does not report Return while its
    // validator finds the text incomplete. The input hint above only suggests a keyboard; this is
    // what refuses letters.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,12}")), field));
    return field;
}

QString newCodeProblem(const QString &code, const QString &again) {
    // The first problem found wins, so an invalid code that also differs from its repetition is
    // reported as invalid.
    if (!ChatLockCode::valid(code))
        return QStringLiteral("lock_code_invalid");
    if (ChatLockCode::tooSimple(code))
        return QStringLiteral("lock_code_simple");
    if (code != again)
        return QStringLiteral("lock_code_mismatch");
    return {};
}

QLabel *makeErrorLine() {
    auto *line = new QLabel;
    line->setObjectName(QStringLiteral("errorLine"));
    line->setWordWrap(true);
    const QColor colour = toolkit::Theme::current().color(toolkit::ColorRole::error);
    line->setStyleSheet(QStringLiteral("color: %1").arg(colour.name()));
    line->hide();
    return line;
}
