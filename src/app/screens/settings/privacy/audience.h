#pragma once

#include <QCoroTask>
#include <QString>

class AppState;
class PrivacyChoices;
class QWidget;

// Who sees or reaches what of the account: the label of a privacy key's
// audience, and the sheet that changes it.

// "aud_except_n" with the number of exceptions, "privacy_online_same" for
// "last_seen", else "aud_" followed by the audience; in the language.
QString audienceLabel(const QString &language, const PrivacyChoices &choices, const QString &key);

// Asks for an audience of the key under the title key's text. A pick of
// "except" opens the exceptions page (nothing is saved before it is); any
// other pick that differs from the current audience is saved.
QCoro::Task<> pickAudience(QWidget *context, AppState &state, QString key, QString titleKey);
