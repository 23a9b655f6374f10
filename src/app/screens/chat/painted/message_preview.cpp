/*
 * Turns a message into one line of text and, separately, an icon name, and finds the newest
 * message worth previewing. The text follows messageLook, so chips and cards take their wording
 * from the event or alert, while bubbles use their own text before what they carry. The icon goes
 * by the message's kind and attachment alone.
 */
#include "screens/chat/painted/message_preview.h"

#include "l10n/l10n.h"
#include "screens/chat/painted/message_look.h"
#include "screens/chat/painted/paint_context.h"
#include "screens/chat/painted/system_text.h"

namespace {

bool isPhoto(const QString &mime) {
    return mime == u"image/png" || mime == u"image/jpeg" || mime == u"image/gif" || mime == u"image/webp";
}

QString withSign(bool emoji, const QString &sign, const QString &text) {
    return emoji ? sign + QStringLiteral(" ") + text : text;
}

}  // namespace

QString messagePreview(const QLocale &locale, const ChatPeople &people, const Message &message,
                       const Conversation &conversation, bool emoji) {
    // Placeholders come first, so a deleted or locked message never reaches the code that reads
    // its content.
    if (message.isDeleted())
        return l10n::tr(locale, QStringLiteral("deleted_message"));
    if (message.e2eeUnreadable())
        return l10n::tr(locale, QStringLiteral("e2ee_locked_preview"));
    switch (messageLook(message, conversation)) {
    case MessageLook::systemChip: return systemText(locale, people, message);
    case MessageLook::alertCard: {
        const auto alert = message.alert(l10n::languageOf(locale));
        // An alert without texts for this language gives an empty line, the same case
        // isBlankSystemMessage reports as blank.
        return alert ? alert->line() : QString();
    }
    case MessageLook::bubble: break;
    }
    // Works on a copy. Each line break becomes one space, so two breaks in a row leave two spaces.
    if (!message.text.isEmpty())
        return QString(message.text).replace(u'\n', u' ');
    if (message.kind == u"voice") {
        QString text = l10n::tr(locale, QStringLiteral("voice_message"));
        // A length of 75000 ms adds " (1:15)"; a length below 1 ms counts as unknown and adds
        // nothing.
        if (!message.attachments.isEmpty() && message.attachments.first().durationMs >= 1)
            text += QStringLiteral(" (") + formatVoiceDuration(message.attachments.first().durationMs) + u')';
        return withSign(emoji, QStringLiteral("🎤"), text);
    }
    if (message.attachments.isEmpty())
        return {};
    const AttachmentRef &first = message.attachments.first();
    if (isPhoto(first.mime))
        return withSign(emoji, QStringLiteral("📷"), l10n::tr(locale, QStringLiteral("photo")));
    if (first.mime.startsWith(u"video/"))
        return withSign(emoji, QStringLiteral("🎬"), l10n::tr(locale, QStringLiteral("video")));
    return withSign(emoji, QStringLiteral("📎"), first.name);
}

QString messagePreviewIcon(const Message &message) {
    if (message.isDeleted())
        return QStringLiteral("block");
    if (message.e2eeUnreadable())
        return QStringLiteral("lock");
    // Tested by kind, not by messageLook: an event or alert sent by a member gets no icon either,
    // though its preview is its text.
    if (message.isSystem() || message.isAlert())
        return {};
    if (message.kind == u"voice")
        return QStringLiteral("mic");
    if (message.attachments.isEmpty())
        return {};
    // The text plays no part here, so a photo with a caption keeps its camera icon beside the
    // caption.
    const QString &mime = message.attachments.first().mime;
    if (isPhoto(mime))
        return QStringLiteral("photo_camera");
    if (mime.startsWith(u"video/"))
        return QStringLiteral("videocam");
    return QStringLiteral("insert_drive_file");
}

// Walks from the back, where the newest message is, and returns a copy that does not depend on the
// list.
std::optional<Message> lastShownMessage(const QList<Message> &messages, const Conversation &conversation,
                                        const QString &language) {
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        if (!isBlankSystemMessage(*it, conversation, language))
            return *it;
    return std::nullopt;
}
