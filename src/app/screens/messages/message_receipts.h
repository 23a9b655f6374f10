#pragma once

#include "api/conversation.h"
#include "api/message.h"
#include "toolkit/theme.h"

#include <QDateTime>
#include <QList>
#include <QLocale>

// The members of a conversation by how far an own message reached them, from
// their read and delivered marks (a missing mark counts as 0): each active
// member other than the user falls into exactly one group.
struct ReceiptGroups {
    QList<Member> read;
    QList<Member> delivered;  // and not read
    QList<Member> pending;    // neither

    static ReceiptGroups of(const Conversation &conversation, qint64 messageId, qint64 myId);
    // The read count, "/" and the delivered count: a change means a member moved between groups.
    QString countsKey() const;
};

// The time line of a receipt: the short date, a blank and the time, or the
// time alone when the two read the same (today).
QString receiptTime(const QLocale &locale, const QDateTime &time, const QDateTime &now);

// A file's line in the details: its type, then its size, its dimensions and its duration where known, joined by " · ".
QString attachmentFileLine(const QLocale &locale, const AttachmentRef &attachment);

// How a message is protected, as the details show it.
struct ProtectionRow {
    QString icon;
    enum class Tint { muted, error, green } tint = Tint::muted;
    QString title;  // translation key
};
ProtectionRow protectionRow(const Message &message);
