#pragma once

#include "api/user_info.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>
#include <set>

class Me;

// The rules of the contacts screens that stand without a display.

// The tabs of the contacts screen.
enum class ContactsTab { contacts = 0, requests = 1 };

// A user matches a search when the folded "display name, space, username"
// contains the folded search; an empty search matches everyone.
bool userMatches(const UserInfo &user, const QString &search);

// The title key of the contacts screen in selection mode.
QString selectionTitleKey(ContactsTab tab, qsizetype count);

// A contact's presence line: the status text, "online", "@username" without a
// last-seen time, else when the user was last seen.
QString presenceLine(const QLocale &locale, const UserInfo &user, const QDateTime &now);

// The ids of `items` (by `idOf`) that the selection holds, in the items' order.
template <typename Item, typename IdOf>
QList<Item> chosenOf(const QList<Item> &items, const std::set<qint64> &selection, IdOf idOf) {
    QList<Item> chosen;
    for (const Item &item : items)
        if (selection.contains(idOf(item)))
            chosen.append(item);
    return chosen;
}

// What the invitation panel of the add-contact screen shows.
struct InvitePanel {
    enum class Kind { closed, unlimited, weekly } kind = Kind::weekly;
    qint64 quota = 0;
    qint64 used = 0;      // clamped between 0 and the quota
    qreal fill = 1;       // the bar's share, 0 to 1
    bool reached = true;  // no invitation left this week
};
InvitePanel invitePanelOf(const Me &me);

// The snack bar's key after adding by e-mail, from the result kind and whether an e-mail went out.
QString addResultKey(const QString &result, bool emailSent);

// The buttons of an invitation tile.
struct InvitationButtons {
    bool resend = false;
    bool revoke = false;
};
InvitationButtons invitationButtons(const Invitation &invitation, bool invitesClosed);

// The leading icon of an invitation by its status.
QString invitationIcon(const QString &status);
