/*
 * Turns contact, invitation and selection data into text keys, icon names and small display
 * records. The functions share no state and depend only on their arguments, and the current time
 * is passed in too, so each result can be checked without a widget.
 */
#include "screens/contacts/contacts_rules.h"

#include "api/me.h"
#include "l10n/l10n.h"
#include "state/text_fold.h"
#include "widgets/formatters.h"

#include <algorithm>

bool userMatches(const UserInfo &user, const QString &search) {
    if (search.isEmpty())
        return true;
    return foldForSearch(user.displayName + QLatin1Char(' ') + user.username).contains(foldForSearch(search));
}

// A count of 0 takes the singular key as well: requests with 0 or 1 give "requests_selected_one",
// with 2 "requests_selected".
QString selectionTitleKey(ContactsTab tab, qsizetype count) {
    QString key = tab == ContactsTab::requests ? QStringLiteral("requests_selected") : QStringLiteral("contacts_selected");
    if (count <= 1)
        key += QStringLiteral("_one");
    return key;
}

QString presenceLine(const QLocale &locale, const UserInfo &user, const QDateTime &now) {
    if (!user.status.isEmpty())
        return user.status;
    if (user.online == true)
        return l10n::tr(locale, QStringLiteral("online"));
    if (!user.lastSeenAt)
        return QLatin1Char('@') + user.username;
    return l10n::tr(locale, QStringLiteral("last_seen"),
                    {{QStringLiteral("when"), formatRelative(locale, *user.lastSeenAt, now)}});
}

// Closed is tested first and wins over any quota. For the closed and unlimited kinds used, fill
// and reached keep their defaults, so a caller must look at the kind before reading them.
InvitePanel invitePanelOf(const Me &me) {
    InvitePanel panel;
    panel.quota = me.inviteQuota;
    if (me.invitesClosed()) {
        panel.kind = InvitePanel::Kind::closed;
        return panel;
    }
    // A negative quota means no limit. It has to be handled before the clamp below, whose upper
    // bound may not be less than 0.
    if (me.inviteQuota < 0) {
        panel.kind = InvitePanel::Kind::unlimited;
        return panel;
    }
    panel.used = std::clamp<qint64>(me.invitesUsed, 0, me.inviteQuota);
    panel.reached = panel.used >= me.inviteQuota;
    // A quota of 5 with 2 used fills 0.4; with 7 used the clamp gives 5, so the bar is full and
    // reached is true. A quota of 0 counts as full, which also avoids dividing by zero.
    panel.fill = me.inviteQuota == 0 ? 1.0 : qreal(panel.used) / qreal(me.inviteQuota);
    return panel;
}

QString addResultKey(const QString &result, bool emailSent) {
    if (result == QLatin1String("request"))
        return QStringLiteral("request_sent");
    if (result == QLatin1String("accepted"))
        return QStringLiteral("now_contacts");
    return emailSent ? QStringLiteral("invitation_sent") : QStringLiteral("invitation_created_no_mail");
}

// An expired invitation with 2 resends left can be resent while invites are open, but not revoked;
// revoking needs a pending one.
InvitationButtons invitationButtons(const Invitation &invitation, bool invitesClosed) {
    const bool pending = invitation.status == QLatin1String("pending");
    const bool open = pending || invitation.status == QLatin1String("expired");
    return {open && invitation.resendsLeft > 0 && !invitesClosed, pending};
}

QString invitationIcon(const QString &status) {
    if (status == QLatin1String("used"))
        return QStringLiteral("check_circle");
    if (status == QLatin1String("pending"))
        return QStringLiteral("schedule");
    return QStringLiteral("block");
}
