#pragma once

#include "api/conversation.h"
#include "api/user_info.h"
#include "state/chat_media.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <optional>

class AppState;

// What the profile page of one other user shows, worked out from the state
// and the page's loaded record on every change.
struct ProfileFacts {
    qint64 userId = 0;
    bool contact = false;
    QString name;
    QString username;
    QString status;
    QString badge;
    qint64 avatarVersion = 0;
    bool online = false;
    std::optional<QDateTime> lastSeen;
    bool blocked = false;
    bool blockedMe = false;
    bool requestPending = false;
    std::optional<Conversation> direct;
    bool encryptionReady = false;
    bool keysChanged = false;
    bool verified = false;
    // Of the direct chat; false, 0 or empty without one.
    bool sealed = false;
    qint64 mediaCount = 0;
    QList<MediaItem> visual;  // photos, videos and files, newest first
    qint64 storage = 0;
    qint64 starred = 0;
    bool locked = false;
    bool favorite = false;
    bool archived = false;
    bool muted = false;
    qint64 ephemeralSeconds = 0;
    QList<Conversation> commonGroups;

    bool callable() const { return contact && !blocked && !blockedMe; }
    // What the page shows of these facts: equal signatures show the same page.
    QString signature() const;
    bool chatReadable() const { return direct && !sealed; }

    // `loaded`: the page's record of the user, when it has one.
    static ProfileFacts of(AppState &state, qint64 userId, const std::optional<UserInfo> &loaded, const QDateTime &now);
};

// The header's action area.
enum class ProfileActions { buttons, none, requestSent, addContact };
ProfileActions profileActions(const ProfileFacts &facts);

// The header's buttons for a contact, by control key, in order: chat (not when
// opened from that chat), call, video, search.
QStringList profileButtons(bool fromChat);

// The rows below the header whose condition holds, by control key, in order.
QStringList profileRows(const ProfileFacts &facts);

// The name proposed for a chat's export: "Velmora - ", the title with the
// characters that paths and file systems treat specially made "_", and ".txt".
QString exportFileName(const QString &title);
