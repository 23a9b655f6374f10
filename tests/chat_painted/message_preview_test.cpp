/*
 * Checks the single line that stands for a message in a preview, with and without emoji signs, and
 * the icon that goes with it. Rows build member messages through message and attach, or take
 * service messages from the fixtures, and pass through messagePreview twice and messagePreviewIcon
 * once. The other test covers lastShownMessage, which picks a message from a list and passes over
 * events that have nothing to show.
 */
#include "chat_painted_fixtures.h"
#include "screens/chat/painted/message_preview.h"

#include <gtest/gtest.h>

#include <functional>

using namespace chat_pieces_test;

namespace {

Message message(const QString &kind, const QString &text, const std::function<void(Message &)> &change = {}) {
    Message result = memberMessage(kind, text);
    // The change may be left out, and calling an empty std::function would throw
    // std::bad_function_call.
    if (change)
        change(result);
    return result;
}

std::function<void(Message &)> attach(const QString &mime, qint64 durationMs = 0) {
    // Captures by value, since the returned function outlives attach and its parameters.
    return [=](Message &m) {
        AttachmentRef file;
        file.name = QStringLiteral("plan.pdf");
        file.mime = mime;
        file.durationMs = durationMs;
        m.attachments.append(file);
    };
}

}  // namespace

TEST(ChatPiecesPreview, OneLineForEveryKindOfMessage) {
    const auto text = QStringLiteral("text");
    const auto voice = QStringLiteral("voice");
    // Has a text but no title, so the preview takes the text. It stops at the line break, whereas
    // the two lines of an ordinary message are joined by a space.
    const QString alert = alertJson(QStringLiteral("info"), {}, {}, QStringLiteral("First line\nsecond"));
    // A caption wins over the word "Photo", yet the icon stays photo_camera. A voice message of
    // 75'000 ms is 75 s and reads 1:15; before its file is attached there is no length to show.
    const struct {
        const char *name;
        Message message;
        QString conversationKind;
        const char *preview;
        const char *plain;  // without emoji signs
        const char *icon;
    } cases[]{
        {"two lines", message(text, "Hello\nthere"), "group", "Hello there", "Hello there", ""},
        {"deleted", message(text, "x", [](Message &m) { m.setDeletedAt(m.createdAt); }), "group", "Message deleted",
         "Message deleted", "block"},
        {"still sealed", message(text, {}, [](Message &m) { m.e2eeState = E2EEState::pending; }), "group",
         "🔒 Encrypted message", "🔒 Encrypted message", "lock"},
        {"voice of 75 s", message(voice, {}, attach("audio/ogg", 75'000)), "group", "🎤 Voice message (1:15)",
         "Voice message (1:15)", "mic"},
        {"voice still uploading", message(voice, {}), "group", "🎤 Voice message", "Voice message", "mic"},
        {"photo with a caption", message(text, "Look", attach("image/jpeg")), "group", "Look", "Look", "photo_camera"},
        {"photo", message(text, {}, attach("image/webp")), "group", "📷 Photo", "Photo", "photo_camera"},
        {"video", message(text, {}, attach("video/mp4")), "group", "🎬 Video", "Video", "videocam"},
        {"file", message(text, {}, attach("application/pdf")), "group", "📎 plan.pdf", "plan.pdf", "insert_drive_file"},
        {"nothing", message(text, {}), "group", "", "", ""},
        {"event", serviceMessage("system", R"({"event":"member_left"})"), "group", "Alice left the group",
         "Alice left the group", ""},
        {"alert", serviceMessage("alert", alert), "system", "First line", "First line", ""},
        {"faked event reads as its text", memberMessage("system", R"({"event":"member_left"})"), "group",
         R"({"event":"member_left"})", R"({"event":"member_left"})", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QLocale english(QStringLiteral("en"));
        const Conversation chat = conversation(c.conversationKind);
        EXPECT_EQ(messagePreview(english, people(), c.message, chat), QString::fromUtf8(c.preview));
        // The last argument drops the emoji signs, except the lock of a sealed message, which
        // stays in both forms.
        EXPECT_EQ(messagePreview(english, people(), c.message, chat, false), QString::fromUtf8(c.plain));
        EXPECT_EQ(messagePreviewIcon(c.message), QString::fromUtf8(c.icon));
    }
}

TEST(ChatPiecesPreview, TheLastShownMessageSkipsBlankEvents) {
    const Conversation group = conversation();
    const Message hello = message(QStringLiteral("text"), QStringLiteral("hello"));
    const Message blank = serviceMessage(QStringLiteral("system"), QStringLiteral(R"({"event":"from_the_future"})"));
    // Two blanks at the end prove that the search goes back past more than one; when nothing is
    // left the answer is nullopt.
    EXPECT_EQ(lastShownMessage({hello, blank, blank}, group, QStringLiteral("en")), hello);
    EXPECT_EQ(lastShownMessage({blank}, group, QStringLiteral("en")), std::nullopt);
    EXPECT_EQ(lastShownMessage({}, group, QStringLiteral("en")), std::nullopt);
}
