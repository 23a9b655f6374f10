#pragma once

#include <QColor>
#include <QList>
#include <QLocale>
#include <QString>

class AppState;
namespace toolkit {
class Theme;
}

// One protection of the account that the security check scores: its id is
// also the id of the settings entry that sets it up.
struct SecurityItem {
    QString id;
    QString name;
    QString detail;
    bool ok = false;
    bool weak = false;  // partly there: sign-in codes by e-mail in place of an authenticator
};

// The protections in their fixed order (two-factor sign-in, passkeys,
// encryption, secret code), in the locale's language; passkeys only while the
// service offers them and the state knows the signed-in user's count, the
// encryption only once its status is known.
QList<SecurityItem> securityItems(const QLocale &locale, AppState &state);

// The colour of a score: the encryption green when every item is ok, the
// error colour while two-factor sign-in is wholly off, amber otherwise.
QColor securityColor(const toolkit::Theme &theme, const QList<SecurityItem> &items);

// The number of items that are ok.
int securityScore(const QList<SecurityItem> &items);
