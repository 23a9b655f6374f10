/*
 * Turns a chat's stored messages into plain text and saves it as a file. exportChat wraps the work
 * in one operation for runAction, and chatExportText does the formatting, getting sender names
 * through a callback so it needs no app state itself.
 */
#include "screens/profile/chat_export.h"

#include "l10n/l10n.h"
#include "screens/profile/profile_facts.h"
#include "state/app_state.h"
#include "widgets/common.h"

QString chatExportText(const QList<Message> &messages, const QDateTime &now, const QLocale &locale,
                       const std::function<QString(const Message &)> &senderName) {
    QString text;
    for (const Message &message : messages) {
        // A message expiring exactly at `now` is already left out: with now 12:00, expiry 12:00 is
        // skipped and 12:01 is kept.
        if (message.isDeleted() || (message.expiresAt() && *message.expiresAt() <= now))
            continue;
        QStringList parts;
        if (!message.text.isEmpty())
            parts.append(message.text);
        // Attachments appear by name only, so a message "Hi" with a.png ends as "Hi <a.png>".
        for (const AttachmentRef &attachment : message.attachments)
            parts.append(QLatin1Char('<') + attachment.name + QLatin1Char('>'));
        QString line = message.createdAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) + QStringLiteral(" - ");
        if (!message.isSystem())
            line += senderName(message) + l10n::colon(locale);
        text += line + parts.join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    return text;
}

QCoro::Task<> exportChat(QWidget *context, AppState &state, Conversation conversation) {
    const qint64 myId = state.me() ? state.me()->id : 0;
    const QLocale locale = context->locale();
    // A named local, because the coroutine lambda reads its captures from this object after
    // suspending.
    const std::function<QCoro::Task<>()> save = [&state, conversation, myId, locale]() -> QCoro::Task<> {
        const QString text = chatExportText(state.messages(conversation.id), state.clock().now(), locale,
                                            [&state, &conversation](const Message &message) {
                                                return state.memberName(conversation.id, message.senderId);
                                            });
        co_await state.saveTextFile(exportFileName(conversation.displayTitle(myId)), text);
    };
    co_await runAction(context, save);
}
