/*
 * Turns the account and device state into a list of protections, and reduces such a list to a
 * colour and a count. securityItems() is the one that reads the state; securityColor() and
 * securityScore() look at the list alone, so they work equally on the full list and on a single
 * item.
 */
#include "screens/settings/security_check.h"

#include "api/me.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/common.h"

#include <algorithm>

namespace {

// ok and weak are never both true. E-mail codes alone give weak without ok; a null user gives
// neither, which reads as wholly off.
SecurityItem twoFactorItem(const QLocale &locale, const Me *me) {
    const bool ok = me && me->totpEnabled;
    const bool weak = !ok && me && me->loginEmailCode();
    const char *detail = ok ? "two_factor_on" : weak ? "two_factor_by_email_weak" : "two_factor_off_recommended";
    return {QStringLiteral("two_factor"), l10n::tr(locale, QStringLiteral("two_factor")),
            l10n::tr(locale, QString::fromLatin1(detail)), ok, weak};
}

SecurityItem encryptionItem(const QLocale &locale, AppState &state) {
    const E2EEService &e2ee = state.e2ee();
    const E2EEStatus status = e2ee.status();
    // A ready status is not enough: a rejected, old or unconfirmed recovery key also fails the
    // check. Ready with an old key thus gives ok = false and the "security_check_key_new" text.
    const bool ok = status == E2EEStatus::ready && !e2ee.recoveryRejected() && !e2ee.recoveryOld() &&
                    !state.recoveryKeyUnconfirmed();
    const char *detail = ok                                  ? "security_check_key_ok"
                         : status == E2EEStatus::ready           ? "security_check_key_new"
                         : status == E2EEStatus::waitingApproval ? "security_check_key_waiting"
                                                                 : "security_check_key_none";
    return {QStringLiteral("e2ee"), l10n::tr(locale, QStringLiteral("e2ee_recovery_enter")),
            l10n::tr(locale, QString::fromLatin1(detail)), ok, false};
}

} // namespace

QList<SecurityItem> securityItems(const QLocale &locale, AppState &state) {
    const auto tr = [&locale](const char *key, const l10n::Params &params = {}) {
        return l10n::tr(locale, QString::fromLatin1(key), params);
    };
    // Points into the state's own record, so it is used within this call and not kept.
    const Me *me = state.me() ? &*state.me() : nullptr;
    QList<SecurityItem> items{twoFactorItem(locale, me)};

    // The recorded id must match the signed-in user, or another account's count would be scored
    // here.
    const auto &recorded = state.passkeyCount();
    if (state.passkeysOffered() && me && recorded && recorded->first == me->id) {
        const qint64 count = recorded->second;
        items.append({QStringLiteral("passkeys"), tr("passkeys_title"),
                      count > 0 ? tr("passkeys_count", {{QStringLiteral("n"), QString::number(count)}})
                                : tr("passkeys_none"),
                      count > 0, false});
    }
    // A skipped item lowers the total too: with neither passkeys nor encryption listed, the score
    // is out of two.
    if (state.e2ee().status() != E2EEStatus::unknown)
        items.append(encryptionItem(locale, state));
    const bool code = state.hasLockCode();
    items.append({QStringLiteral("secret_code"), tr("secret_code"), tr(code ? "secret_code_set" : "secret_code_unset"),
                  code, false});
    return items;
}

// The order of the tests matters: all ok first, then two-factor off, then the rest. An e-mail code
// counts as weak, so it gives amber and not the error colour, as does a missing passkey. An empty
// list passes the first test and is green.
QColor securityColor(const toolkit::Theme &theme, const QList<SecurityItem> &items) {
    if (std::all_of(items.cbegin(), items.cend(), [](const SecurityItem &item) { return item.ok; }))
        return e2eeGreen(theme);
    const bool twoFactorOff = std::any_of(items.cbegin(), items.cend(), [](const SecurityItem &item) {
        return item.id == QLatin1String("two_factor") && !item.ok && !item.weak;
    });
    if (twoFactorOff)
        return theme.color(toolkit::ColorRole::error);
    return theme.dark() ? QColor::fromRgba(0xFFFFB74D) : QColor::fromRgba(0xFFB26A00);
}

// A weak item does not count, as its ok is false.
int securityScore(const QList<SecurityItem> &items) {
    return int(std::count_if(items.cbegin(), items.cend(), [](const SecurityItem &item) { return item.ok; }));
}
