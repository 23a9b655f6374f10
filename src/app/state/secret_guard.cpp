#include "state/secret_guard.h"

#include <QRegularExpression>

namespace {

bool holdsRecoveryKey(const QString &text) {
    static const QRegularExpression run(QStringLiteral("(?:[A-Z2-7]{4}[ \\t-]*){7}[A-Z2-7]{4}"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression keyDigit(QStringLiteral("[2-7]"));
    for (QRegularExpressionMatchIterator matches = run.globalMatch(text); matches.hasNext();)
        if (matches.next().captured().contains(keyDigit))
            return true;
    return false;
}

bool holdsCode(const QString &text) {
    // \A and \z: the start and the very end of the text (a final line break
    // is a character like any other).
    static const QRegularExpression code(
        QStringLiteral("(?:\\A|[^0-9+])[0-9]{3} ?[0-9]{3}(?:[^0-9 ]| [^0-9]| ?\\z)"));
    return code.match(text).hasMatch();
}

}  // namespace

bool holdsSecret(const QString &text) { return holdsRecoveryKey(text) || holdsCode(text); }
