/*
 * Gathers what is known about one other user into a plain value and decides from it what the
 * profile page offers. ProfileFacts::of reads the app state once and copies the results, and the
 * other functions work on that copy without touching the state. signature() condenses the facts to
 * a string the page compares to decide whether to rebuild. The keys returned by profileButtons and
 * profileRows are the names by which the page finds its controls, so both sides must agree on
 * them.
 */
#include "screens/profile/profile_facts.h"

#include "crypto/e2ee_service.h"
#include "state/app_state.h"

#include <algorithm>

namespace {

// The contact record's value when it has one, else the loaded record's.
template <typename T>
T preferred(const T &fromContact, const T &fromLoaded) {
    // "Has a value" means differing from a default-built T: an empty name or avatar version 0
    // falls back to the loaded record. For an optional only nullopt falls back, so a contact known
    // to be offline (false) stays offline even if the loaded record says online.
    return fromContact == T{} ? fromLoaded : fromContact;
}

} // namespace

ProfileFacts ProfileFacts::of(AppState &state, qint64 userId, const std::optional<UserInfo> &loaded,
                              const QDateTime &now) {
    ProfileFacts facts;
    facts.userId = userId;
    const auto found = state.contacts().find(userId);
    facts.contact = found != state.contacts().end();
    // An all-default record standing in for whichever source is absent, so that preferred() picks
    // the other one.
    const UserInfo none;
    const UserInfo &contact = facts.contact ? found->second : none;
    const UserInfo &record = loaded ? *loaded : none;
    facts.name = preferred(contact.displayName, record.displayName);
    facts.status = preferred(contact.status, record.status);
    facts.avatarVersion = preferred(contact.avatarVersion, record.avatarVersion);
    // Unknown in both records counts as offline.
    facts.online = preferred(contact.online, record.online).value_or(false);
    facts.lastSeen = preferred(contact.lastSeenAt, record.lastSeenAt);
    // The handle always comes from the loaded record.
    facts.username = loaded ? record.username : contact.username;
    facts.badge = state.badgeOf(userId);
    facts.blocked = state.isBlocked(userId);
    facts.blockedMe = state.blockedMe(userId);
    facts.requestPending = std::any_of(state.outgoing().cbegin(), state.outgoing().cend(),
                                       [userId](const ContactRequest &request) { return request.to.id == userId; });
    facts.direct = state.directWith(userId);
    const E2EEService &e2ee = state.e2ee();
    facts.encryptionReady = e2ee.status() == E2EEStatus::ready;
    facts.keysChanged = e2ee.changed().contains(userId);
    facts.verified = e2ee.isVerified(userId);
    // These describe the chat, not the user, so without a direct chat they keep their defaults.
    if (facts.direct) {
        const qint64 id = facts.direct->id;
        facts.sealed = state.isSealed(id);
        facts.locked = state.isLocked(id);
        facts.favorite = state.isFavorite(id);
        facts.archived = state.isArchived(id);
        facts.muted = state.isMuted(id);
        facts.ephemeralSeconds = facts.direct->ephemeralSeconds;
    }
    // For a sealed chat the media, storage and starred values stay at zero or empty, so the page
    // shows nothing of its contents.
    if (facts.chatReadable()) {
        const qint64 id = facts.direct->id;
        const ChatMedia media(state.messages(id), now);
        // Links count here but are not part of `visual`: a chat holding only 5 links has
        // mediaCount 5 and an empty strip.
        facts.mediaCount = media.photos.size() + media.videos.size() + media.docs.size() + media.links.size();
        facts.visual = media.visual();
        for (const AppState::ChatStorage &entry : state.storageByChat())
            if (entry.conversationId == id)
                facts.storage = entry.files + entry.messages;
        facts.starred = state.starredMessages(id).size();
    }
    const qint64 myId = state.me() ? state.me()->id : 0;
    for (const Conversation &conversation : state.sortedConversations()) {
        if (!conversation.isGroup())
            continue;
        const auto them = conversation.member(userId);
        const auto me = conversation.member(myId);
        // Both people must be current members; a member record with leftAt set remains after
        // leaving and does not count.
        if (them && !them->leftAt && me && !me->leftAt)
            facts.commonGroups.append(conversation);
    }
    return facts;
}

// Joins the shown facts into one string. A field added to the page must be added here too, or a
// change in it alone will not rebuild the page.
QString ProfileFacts::signature() const {
    QStringList parts{QString::number(userId), name, username, status, badge, QString::number(avatarVersion),
                      lastSeen ? lastSeen->toString(Qt::ISODate) : QString(), direct ? QString::number(direct->id) : QString(),
                      QString::number(mediaCount), QString::number(storage), QString::number(starred),
                      QString::number(ephemeralSeconds)};
    for (const bool flag : {contact, online, blocked, blockedMe, requestPending, encryptionReady, keysChanged, verified,
                            sealed, locked, favorite, archived, muted})
        parts.append(flag ? QStringLiteral("1") : QStringLiteral("0"));
    // Only the first 12 items take part, so a change further back shows only through mediaCount.
    // The minimum is needed because first() must not be asked for more items than the list has.
    for (const MediaItem &item : visual.first(std::min<qsizetype>(12, visual.size())))
        parts.append(QStringLiteral("m%1.%2").arg(item.first.id).arg(item.second.id));
    for (const Conversation &group : commonGroups)
        parts.append(QStringLiteral("g%1.%2.%3").arg(group.id).arg(group.title).arg(group.activeMembers().size()));
    return parts.join(QLatin1Char('|'));
}

// The order of the tests matters: a blocked contact still gets the buttons, and a blocked stranger
// gets nothing even with a request pending.
ProfileActions profileActions(const ProfileFacts &facts) {
    if (facts.contact)
        return ProfileActions::buttons;
    if (facts.blocked)
        return ProfileActions::none;
    return facts.requestPending ? ProfileActions::requestSent : ProfileActions::addContact;
}

// Each key must have an entry in the table of ProfilePage::actionArea.
QStringList profileButtons(bool fromChat) {
    QStringList keys;
    if (!fromChat)
        keys.append(QStringLiteral("profile-chat"));
    keys << QStringLiteral("profile-call") << QStringLiteral("profile-video") << QStringLiteral("profile-search");
    return keys;
}

QStringList profileRows(const ProfileFacts &facts) {
    QStringList rows;
    if (!facts.status.isEmpty())
        rows.append(QStringLiteral("profile-status"));
    // Any one of the three counts opens this group, and the starred row then comes along even at
    // zero: storage 500 with no media and no stars gives "profile-storage" and "profile-starred".
    if (facts.chatReadable() && (facts.mediaCount > 0 || facts.storage > 0 || facts.starred > 0)) {
        if (facts.mediaCount > 0) {
            rows.append(QStringLiteral("profile-media"));
            if (!facts.visual.isEmpty())
                rows.append(QStringLiteral("profile-media-strip"));
        }
        if (facts.storage > 0)
            rows.append(QStringLiteral("profile-storage"));
        rows.append(QStringLiteral("profile-starred"));
    }
    if (facts.contact) {
        rows << QStringLiteral("profile-notifications") << QStringLiteral("profile-wallpaper")
             << QStringLiteral("profile-ephemeral") << QStringLiteral("profile-lock");
        // A locked chat offers neither favourite nor archive. Archiving also needs an existing
        // chat, while marking a favourite can open one.
        if (!facts.locked)
            rows.append(QStringLiteral("profile-favorite"));
        if (facts.direct && !facts.locked)
            rows.append(QStringLiteral("profile-archived"));
        if (facts.encryptionReady)
            rows.append(QStringLiteral("profile-encryption"));
    }
    // A contact gets the groups heading even with no group in common, because the row for adding
    // them to a group sits under it.
    if (!facts.commonGroups.isEmpty() || facts.contact) {
        rows.append(QStringLiteral("profile-groups"));
        if (facts.contact)
            rows.append(QStringLiteral("profile-add-to-group"));
        for (const Conversation &group : facts.commonGroups)
            rows.append(QStringLiteral("profile-group-%1").arg(group.id));
    }
    // A contact reaches encryption through "profile-encryption" above, so this row is for other
    // users only.
    if (facts.encryptionReady && !facts.contact)
        rows.append(QStringLiteral("profile-verify"));
    if (facts.chatReadable())
        rows.append(QStringLiteral("profile-export"));
    if (facts.contact)
        rows.append(QStringLiteral("profile-remove-contact"));
    if (facts.chatReadable())
        rows << QStringLiteral("profile-clear") << QStringLiteral("profile-delete");
    rows << (facts.blocked ? QStringLiteral("profile-unblock") : QStringLiteral("profile-block"))
         << QStringLiteral("profile-report");
    return rows;
}

QString exportFileName(const QString &title) {
    QString safe = title;
    // Each character is replaced one for one, so "a/b: c?" becomes "a_b_ c_" and the length stays
    // the same.
    for (QChar &c : safe)
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    return QStringLiteral("Velmora - ") + safe + QStringLiteral(".txt");
}
