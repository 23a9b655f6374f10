// The one-line previews and the titles and bodies of message and reaction notifications.
#include "api/conversation.h"
#include "api/message.h"
#include "platform/notification_texts.h"

#include <gtest/gtest.h>

namespace {

// Answers which text was asked for instead of its wording: language, key and parameters, such as
// "de:notif_reaction(emoji=👍)". The tests can then check the choice of key without depending on
// any translation.
QString languageKeyed(const QString &language, const QString &key, const QHash<QString, QString> &parameters) {
    QStringList parts;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        parts << it.key() + u'=' + it.value();
    // A QHash has no fixed order, so the parts are sorted to make the expected strings stable.
    parts.sort();
    return language + u':' + key + (parts.isEmpty() ? QString() : u'(' + parts.join(u',') + u')');
}

AttachmentRef attachment(const QString &name, const QString &mime) {
    AttachmentRef ref;
    ref.name = name;
    ref.mime = mime;
    return ref;
}

// The ids match those of conversation() below: sender 7 is its member Alice, which is how the
// titles find a name.
Message message(const QString &kind, const QString &text, QList<AttachmentRef> attachments = {}) {
    Message value;
    value.conversationId = 5;
    value.senderId = 7;
    value.kind = kind;
    value.text = text;
    value.attachments = std::move(attachments);
    return value;
}

TEST(NotificationTexts, MessagePreview) {
    // The text of an alert is itself JSON. Its English title is empty and its body has two lines,
    // so the preview must come from the body and stop at the line break.
    const QString alert = QStringLiteral(
        R"({"event":"admin_alert","kind":"maintenance","texts":{"en":{"title":"","body":"Down tonight\nDetails"}}})");
    Message sealed = message(QStringLiteral("text"), QStringLiteral("secret"));
    // The text is filled in although the message is still pending, so a preview that ignored the
    // state would give "secret" away. The copy differs only in being open, and there the same text
    // is expected.
    sealed.e2ee = E2EEPayload{};
    sealed.e2eeState = E2EEState::pending;
    Message opened = sealed;
    opened.e2eeState = E2EEState::open;
    // Without text the attachment decides: audio/ogg in a voice message, image/webp and video/mp4
    // get a general word, while image/bmp and a document show their file name. A text of spaces
    // alone counts as no text.
    const struct {
        const char *name;
        Message message;
        QString preview;
    } cases[] = {
        {"text, trimmed", message(QStringLiteral("text"), QStringLiteral("  hi\n")), QStringLiteral("hi")},
        {"alert: first line of the body", message(QStringLiteral("alert"), alert), QStringLiteral("Down tonight")},
        {"unreadable alert", message(QStringLiteral("alert"), QStringLiteral("{")), QStringLiteral("en:notif_new_message")},
        {"sealed, not open", sealed, QStringLiteral("en:notif_new_message")},
        {"sealed and open", opened, QStringLiteral("secret")},
        {"voice", message(QStringLiteral("voice"), QString(), {attachment("v.ogg", "audio/ogg")}),
         QStringLiteral("en:voice_message")},
        {"photo", message(QStringLiteral("text"), QString(), {attachment("a.webp", "image/webp")}),
         QStringLiteral("en:photo")},
        {"other image type", message(QStringLiteral("text"), QString(), {attachment("a.bmp", "image/bmp")}),
         QStringLiteral("a.bmp")},
        {"video", message(QStringLiteral("text"), QString(), {attachment("c.mp4", "video/mp4")}),
         QStringLiteral("en:video")},
        {"document", message(QStringLiteral("text"), QString(), {attachment("r.pdf", "application/pdf")}),
         QStringLiteral("r.pdf")},
        {"nothing", message(QStringLiteral("text"), QStringLiteral("   ")), QStringLiteral("en:notif_new_message")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(messagePreview(languageKeyed, QStringLiteral("en"), c.message), c.preview) << c.name;
}

// The title "Team" is set for every kind, so a direct conversation titled "Alice" proves that the
// name came from the member and not from here.
Conversation conversation(const QString &kind) {
    Conversation value;
    value.id = 5;
    value.kind = kind;
    value.title = QStringLiteral("Team");
    Member alice;
    alice.userId = 7;
    alice.displayName = QStringLiteral("Alice");
    value.members = {alice};
    return value;
}

TEST(NotificationTexts, MessageAndReactionTitles) {
    const auto hi = message(QStringLiteral("text"), QStringLiteral("hi"));
    auto stranger = hi;
    // Without a sender id the group's title stays and the body starts with "?" in place of the
    // name.
    stranger.senderId.reset();
    // French and Italian have their own title for the system conversation; Spanish falls back to
    // the conversation's title.
    const struct {
        const char *name;
        QString language;
        Conversation conversation;
        Message message;
        NotificationText text;
    } cases[] = {
        {"direct", "en", conversation("direct"), hi, {"Alice", "hi"}},
        {"group", "en", conversation("group"), hi, {"Team", "Alice : hi"}},
        {"group, no sender", "en", conversation("group"), stranger, {"Team", "? : hi"}},
        {"system in French", "fr", conversation("system"), hi, {"Velmora · Système", "hi"}},
        {"system in Italian", "it", conversation("system"), hi, {"Velmora · Sistema", "hi"}},
        {"system in another language", "es", conversation("system"), hi, {"Team", "hi"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(messageNotification(languageKeyed, c.language, c.message, c.conversation), c.text) << c.name;

    // In a group the name goes into the text beside the emoji. In a direct conversation it is the
    // title, and user 9, who is no member, becomes "?".
    EXPECT_EQ(reactionNotification(languageKeyed, "de", conversation("group"), 7, "👍"),
              (NotificationText{"Team", "de:notif_reaction_group(emoji=👍,name=Alice)"}));
    EXPECT_EQ(reactionNotification(languageKeyed, "de", conversation("direct"), 9, "👍"),
              (NotificationText{"?", "de:notif_reaction(emoji=👍)"}));
}

} // namespace
