#include "screens/lock/code_field.h"

#include "toolkit/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

QLineEdit *makeCodeField(const QString &objectName, const QString &placeholder) {
    auto *field = new QLineEdit;
    field->setObjectName(objectName);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    field->setMaxLength(12);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,12}")), field));
    return field;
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
