/*
 * Checks how a chat message is classed before it is painted: as a system chip, an alert card or an
 * ordinary bubble, and whether it is left out as blank. Both tests are tables whose rows build a
 * message with the fixtures, name the kind of conversation and give the expected answer. The first
 * runs messageLook and makeEventPiece on the same row, so the two have to agree. The second asks
 * isBlankSystemMessage, where an event or alert faked by a member stays a bubble and so is not
 * blank.
 */
#include "chat_painted_fixtures.h"
#include "screens/chat/painted/event_view.h"
#include "screens/chat/painted/message_look.h"

#include <gtest/gtest.h>

#include <functional>

using namespace chat_pieces_test;

namespace {

// This body is reused under the kind "text" further down, where it must give a bubble: the kind
// has to fit as well as the JSON.
const QString event = QStringLiteral(R"({"event":"member_left"})");
const QString alert = alertJson(QStringLiteral("alert"), QStringLiteral("outage"), QStringLiteral("Outage"), {});

// The conversation's kind is part of the input because the look depends on it: the same alert
// message is a card in "system" and a bubble in "group".
struct LookCase {
    const char *name;
    Message message;
    QString conversationKind;
    MessageLook look;
};

// Takes the message by value, so the change touches a copy. A row can then differ from an accepted
// event in one field and show that this field alone turns the chip into a bubble.
Message with(Message message, const std::function<void(Message &)> &change) {
    change(message);
    return message;
}

}  // namespace

// Only the service speaks with an event's or an alert's look; a member who sends those kinds gets a bubble.
TEST(ChatPiecesLook, OnlyTheServiceWritesEventsAndAlerts) {
    const auto system = QStringLiteral("system");
    const auto alertKind = QStringLiteral("alert");
    const QList<LookCase> cases{
        {"group event from the service", serviceMessage(system, event), "group", MessageLook::systemChip},
        {"call record in a direct chat", serviceMessage(system, event, me), "direct", MessageLook::systemChip},
        {"sealed event from a member", memberMessage(system, event), "group", MessageLook::bubble},
        {"event in clear with a client id",
         with(serviceMessage(system, event), [](Message &m) { m.clientId = QStringLiteral("c-1"); }), "group",
         MessageLook::bubble},
        {"event with an attachment", with(serviceMessage(system, event), [](Message &m) { m.attachments.append(AttachmentRef{}); }),
         "group", MessageLook::bubble},
        {"event replying to a message", with(serviceMessage(system, event), [](Message &m) { m.setReplyToId(3); }),
         "group", MessageLook::bubble},
        {"forwarded event", with(serviceMessage(system, event), [](Message &m) { m.forwarded = true; }), "group",
         MessageLook::bubble},
        {"deleted event", with(serviceMessage(system, event), [](Message &m) { m.setDeletedAt(m.createdAt); }), "group",
         MessageLook::bubble},
        {"alert in the system conversation", serviceMessage(alertKind, alert), "system", MessageLook::alertCard},
        {"alert without a sender in a group", serviceMessage(alertKind, alert, std::nullopt), "group",
         MessageLook::alertCard},
        {"alert in clear from a member of a group", serviceMessage(alertKind, alert), "group", MessageLook::bubble},
        {"alert in clear from a member of a direct chat", serviceMessage(alertKind, alert, bob), "direct",
         MessageLook::bubble},
        {"sealed alert in the system conversation", memberMessage(alertKind, alert), "system", MessageLook::bubble},
        {"sealed alert without a sender", memberMessage(alertKind, alert, std::nullopt), "group", MessageLook::bubble},
        {"ordinary text", memberMessage(QStringLiteral("text"), QStringLiteral("hi")), "group", MessageLook::bubble},
        {"text in clear from the service", serviceMessage(QStringLiteral("text"), event), "system", MessageLook::bubble},
    };
    for (const LookCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageLook(c.message, conversation(c.conversationKind)), c.look);
        // A null piece has to mean a bubble and nothing else; if the two functions drifted apart,
        // a message could get the chip's look without a piece to paint it.
        const auto piece = makeEventPiece(c.message, conversation(c.conversationKind), context());
        EXPECT_EQ(piece != nullptr, c.look != MessageLook::bubble);
    }
}

// A service message is blank when it gives nothing to show: an unknown or absent event, white
// space, or an alert without texts. Plain words are kept under "system" but are blank under
// "alert", where the body has to be JSON.
TEST(ChatPiecesLook, BlankEventsAndAlertsAreLeftOut) {
    const auto system = QStringLiteral("system");
    const auto alertKind = QStringLiteral("alert");
    // Holds German texts while the test asks for "en": a missing language must not make the alert
    // blank, or it would vanish for that reader.
    const QString germanOnly = QStringLiteral(R"({"event":"admin_alert","texts":{"de":{"title":"Wartung"}}})");
    const struct {
        const char *name;
        Message message;
        QString conversationKind;
        bool blank;
    } cases[]{
        {"known event", serviceMessage(system, event), "group", false},
        {"event of a later version", serviceMessage(system, QStringLiteral(R"({"event":"sticker_pack"})")), "group", true},
        {"object without an event", serviceMessage(system, QStringLiteral(R"({"title":"x"})")), "group", true},
        {"plain text kept as it is", serviceMessage(system, QStringLiteral("Welcome")), "group", false},
        {"empty text", serviceMessage(system, {}), "group", true},
        {"white space only", serviceMessage(system, QStringLiteral(" \n ")), "group", true},
        {"unknown event sent by a member shows as text", memberMessage(system, QStringLiteral(R"({"event":"x"})")),
         "group", false},
        {"readable alert", serviceMessage(alertKind, alert), "system", false},
        {"alert in another language only", serviceMessage(alertKind, germanOnly), "system", false},
        {"alert without texts", serviceMessage(alertKind, QStringLiteral(R"({"event":"admin_alert"})")), "system", true},
        {"alert of another event", serviceMessage(alertKind, QStringLiteral(R"({"event":"other","texts":{}})")),
         "system", true},
        {"alert that is no JSON", serviceMessage(alertKind, QStringLiteral("Maintenance tonight")), "system", true},
        {"faked alert shows as text", serviceMessage(alertKind, QStringLiteral("{}")), "group", false},
        {"empty ordinary message", memberMessage(QStringLiteral("text"), {}), "group", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isBlankSystemMessage(c.message, conversation(c.conversationKind), QStringLiteral("en")), c.blank);
    }
}
