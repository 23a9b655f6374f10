/*
 * Plain text rules for the account forms: verdicts on a password pair and a username, and clean-up
 * of username and phone input, with no record kept between calls.
 */
#include "screens/auth/profile_rules.h"

#include "state/signup_checks.h"

#include <QRegularExpression>

std::optional<QString> passwordProblem(const QString &password, const QString &confirmation) {
    if (password != confirmation)
        return QStringLiteral("password_mismatch");
    if (passwordStrength(password) >= 2)
        return std::nullopt;
    // Counts code points, not UTF-16 units, so an emoji stored as a surrogate pair adds one to the
    // length.
    return password.toUcs4().size() >= 10 ? QStringLiteral("err_too_simple_password") : QStringLiteral("password_rules");
}

namespace {

bool usernameChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.';
}

} // namespace

bool usernameOk(const QString &text) {
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9_.]{3,32}")));
    return form.match(text).hasMatch();
}

QString usernameInput(const QString &text) {
    QString kept;
    for (const QChar c : text) {
        // Characters past the 32nd allowed one are dropped.
        if (usernameChar(c) && kept.size() < 32)
            kept.append(c);
    }
    return kept;
}

QString enteredPhone(const QString &text) { return text.trimmed() == u"+" ? QString() : text; }
