/*
 * Builds the title and body of notifications from a message or a reaction and its conversation.
 * messagePreview asks contentLine for the most telling line and falls back to a general text when
 * there is none. messageNotification and reactionNotification then place the member's name
 * according to the kind of conversation: in the body for a group, in the title otherwise.
 */
#include "platform/notification_texts.h"

#include "api/conversation.h"
#include "api/message.h"

namespace {


// The match is exact, so another image type, such as "image/svg+xml", is shown by its file name.
bool isPhotoType(const QString &mime) {
    static const QStringList photos{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                    QStringLiteral("image/gif"), QStringLiteral("image/webp")};
    return photos.contains(mime);
}

// The order of the tests is the priority: alert, unreadable message, text, then attachment. None
// means that the caller uses the general text.
std::optional<QString> contentLine(const TextLookup &lookup, const QString &language, const Message &message) {
    if (message.isAlert()) {
        if (const auto alert = message.alert(language))
            return alert->line();
        return std::nullopt;
    }
    if (message.e2eeUnreadable())
        return std::nullopt;
    // Text made only of white space counts as no text, so the attachment can still be described.
    const QString text = message.text.toString().trimmed();
    if (!text.isEmpty())
        return text;
    if (message.attachments.isEmpty())
        return std::nullopt;
    const auto &first = message.attachments.first();
    // The message's kind is tested before the file's type, so a voice message is not shown by its
    // file name.
    if (message.kind == QLatin1String("voice"))
        return lookUp(lookup, language, QStringLiteral("voice_message"));
    if (isPhotoType(first.mime))
        return lookUp(lookup, language, QStringLiteral("photo"));
    if (first.mime.startsWith(QLatin1String("video/")))
        return lookUp(lookup, language, QStringLiteral("video"));
    return first.name;
}

QString systemTitle(const QString &language, const Conversation &conversation) {
    static const QHash<QString, QString> titles{
        {QStringLiteral("fr"), QStringLiteral("Velmora · Système")},
        {QStringLiteral("en"), QStringLiteral("Velmora · System")},
        {QStringLiteral("de"), QStringLiteral("Velmora · System")},
        {QStringLiteral("it"), QStringLiteral("Velmora · Sistema")},
    };
    // A language outside the table gets the conversation's own title.
    return titles.value(language, conversation.title);
}

QString memberName(const Conversation &conversation, qint64 userId) {
    if (const auto member = conversation.member(userId))
        return member->displayName;
    return QStringLiteral("?");
}

} // namespace

QString messagePreview(const TextLookup &lookup, const QString &language, const Message &message) {
    if (auto line = contentLine(lookup, language, message))
        return *line;
    return lookUp(lookup, language, QStringLiteral("notif_new_message"));
}

NotificationText messageNotification(const TextLookup &lookup, const QString &language, const Message &message,
                                     const Conversation &conversation) {
    const QString preview = messagePreview(lookup, language, message);
    if (conversation.isSystem())
        return {systemTitle(language, conversation), preview};
    // A message without a sender is looked up as id 0, and an id that matches no member gives "?".
    const QString name = memberName(conversation, message.senderId.value_or(0));
    if (conversation.isGroup())
        return {conversation.title, name + QStringLiteral(" : ") + preview};
    return {name, preview};
}

NotificationText reactionNotification(const TextLookup &lookup, const QString &language,
                                      const Conversation &conversation, qint64 userId, const QString &emoji) {
    const QString name = memberName(conversation, userId);
    if (conversation.isGroup())
        return {conversation.title,
                lookUp(lookup, language, QStringLiteral("notif_reaction_group"),
                       {{QStringLiteral("name"), name}, {QStringLiteral("emoji"), emoji}})};
    // The name is already the title here, so the text receives only the emoji.
    return {name, lookUp(lookup, language, QStringLiteral("notif_reaction"), {{QStringLiteral("emoji"), emoji}})};
}
