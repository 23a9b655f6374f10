/*
 * Sorts a conversation's members by how far a message got with them, and turns receipts,
 * attachments and encryption state into texts and icons for display. Nothing here keeps state or
 * changes its arguments, so every result depends on the arguments alone. The group counts can be
 * folded into one short key, which lets a caller compare two moments without comparing members.
 */
#include "screens/messages/message_receipts.h"

#include "screens/chat/painted/system_text.h"
#include "widgets/formatters.h"

ReceiptGroups ReceiptGroups::of(const Conversation &conversation, qint64 messageId, qint64 myId) {
    ReceiptGroups groups;
    for (const Member &member : conversation.activeMembers()) {
        if (member.userId == myId)
            continue;
        // Marks are high-water marks: a member who read up to 9 has also read message 7. Read is
        // tested first, so a member past both marks lands in the read group alone.
        if (member.lastReadMessageId.value_or(0) >= messageId)
            groups.read.append(member);
        else if (member.lastDeliveredMessageId.value_or(0) >= messageId)
            groups.delivered.append(member);
        else
            groups.pending.append(member);
    }
    return groups;
}

QString ReceiptGroups::countsKey() const { return QStringLiteral("%1/%2").arg(read.size()).arg(delivered.size()); }

QString receiptTime(const QLocale &locale, const QDateTime &time, const QDateTime &now) {
    const QString shortForm = formatShort(locale, time, now);
    const QString clock = formatTime(locale, time);
    return shortForm == clock ? clock : shortForm + QLatin1Char(' ') + clock;
}

QString attachmentFileLine(const QLocale &locale, const AttachmentRef &attachment) {
    QStringList parts{formatSize(locale, attachment.size)};
    // Both sides must be known: 800 by 0 adds no dimensions.
    if (attachment.width > 0 && attachment.height > 0)
        parts.append(QStringLiteral("%1 × %2").arg(attachment.width).arg(attachment.height));
    if (attachment.durationMs > 0)
        parts.append(formatVoiceDuration(attachment.durationMs));
    return attachment.mime + QStringLiteral(" · ") + parts.join(QStringLiteral(" · "));
}

ProtectionRow protectionRow(const Message &message) {
    using Tint = ProtectionRow::Tint;
    // The order matters: once the second test has passed, e2ee is set, so migratedBy can be read
    // through it below.
    if (message.e2ee && message.e2eeState == E2EEState::lost)
        return {QStringLiteral("lock_reset"), Tint::muted, QStringLiteral("msg_info_e2ee_lost")};
    if (!message.e2ee)
        return {QStringLiteral("lock_open"), Tint::error, QStringLiteral("msg_info_server")};
    if (message.e2eeState == E2EEState::open)
        return message.e2ee->migratedBy ? ProtectionRow{QStringLiteral("lock_reset"), Tint::green, QStringLiteral("msg_info_e2ee_migrated")}
                                        : ProtectionRow{QStringLiteral("lock"), Tint::green, QStringLiteral("msg_info_e2ee")};
    // Every encrypted state other than lost and open ends here.
    return {QStringLiteral("lock_clock"), Tint::muted, QStringLiteral("msg_info_e2ee_closed")};
}
