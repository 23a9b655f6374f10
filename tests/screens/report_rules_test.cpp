/*
 * Checks the rules behind a report without any page or service. They build on each other:
 * reportable judges one message, reportContext picks the reportable messages around the reported
 * one, and reportBody turns the chosen messages into the JSON that is sent, trimming and cutting
 * texts on the way. The messages are made in memory with small ids, so the expected windows can be
 * written as ranges.
 */
#include "screens/report/report_rules.h"

#include <gtest/gtest.h>

namespace {

// A message that passes every rule of reportable as it stands; the tests spoil it one field at a
// time.
Message textMessage(qint64 id, const QString &text = QStringLiteral("hello")) {
    Message message;
    message.id = id;
    message.conversationId = 5;
    message.senderId = 2;
    message.kind = QStringLiteral("text");
    message.text = text;
    return message;
}

// Ids run from 1 to `count`, so the message with id n sits at index n - 1.
QList<Message> numbered(int count) {
    QList<Message> messages;
    for (int i = 1; i <= count; ++i)
        messages.append(textMessage(i));
    return messages;
}

// Reduces messages to their ids, so a failed comparison shows which ones were picked.
QList<qint64> idsOf(const QList<Message> &messages) {
    QList<qint64> ids;
    for (const Message &message : messages)
        ids.append(message.id);
    return ids;
}

// Both ends are included: range(16, 25) holds ten ids.
QList<qint64> range(qint64 from, qint64 to) {
    QList<qint64> ids;
    for (qint64 id = from; id <= to; ++id)
        ids.append(id);
    return ids;
}

} // namespace

// Only what the service stored, sent and readable, with something in it.
TEST(ReportRules, WhatMayGoWithAReport) {
    // Changes a fresh copy of the accepted message, so each refused row breaks a single rule and a
    // failure points to it.
    const auto changed = [](const std::function<void(Message &)> &change) {
        Message message = textMessage(7);
        change(message);
        return message;
    };
    // A name is all the attachment needs here: it counts as content once the text is cleared.
    AttachmentRef file;
    file.name = QStringLiteral("a.pdf");
    struct Case {
        const char *why;
        Message message;
        bool expected;
    };
    const Case cases[] = {
        {"a plain text", textMessage(7), true},
        {"opened sealed text", changed([](Message &m) { m.e2eeState = E2EEState::open; }), true},
        {"a file without text", changed([&](Message &m) { m.text.clear(); m.attachments = {file}; }), true},
        {"not stored yet", changed([](Message &m) { m.id = 0; }), false},
        {"negative id", changed([](Message &m) { m.id = -3; }), false},
        {"system line", changed([](Message &m) { m.kind = QStringLiteral("system"); }), false},
        {"deleted", changed([](Message &m) { m.setDeletedAt(QDateTime::currentDateTimeUtc()); }), false},
        {"pending send", changed([](Message &m) { m.sendState = SendState::pending; }), false},
        {"failed send", changed([](Message &m) { m.sendState = SendState::failed; }), false},
        {"sealed, pending", changed([](Message &m) { m.e2eeState = E2EEState::pending; }), false},
        {"sealed, failed", changed([](Message &m) { m.e2eeState = E2EEState::failed; }), false},
        {"sealed, lost", changed([](Message &m) { m.e2eeState = E2EEState::lost; }), false},
        {"empty", changed([](Message &m) { m.text.clear(); }), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reportable(c.message), c.expected) << c.why;
}

TEST(ReportRules, ContextAroundTheReportedMessage) {
    struct Case {
        const char *why;
        int count;
        std::optional<qint64> reported;
        QList<qint64> expected;
    };
    // A window holds at most ten messages. With none reported it is the last ten, so 25 messages
    // give 16 to 25. Otherwise it is up to five before, the message itself and up to four after.
    // What is lacking at one end is not made up at the other: id 3 of 20 has two before it and
    // gives 1 to 7, seven in all.
    const Case cases[] = {
        {"25 without a reported message: the last 10", 25, std::nullopt, range(16, 25)},
        {"7 without a reported message: all", 7, std::nullopt, range(1, 7)},
        {"position 2 of 20: 2 before, 4 after", 20, 3, range(1, 7)},
        {"position 18 of 20: 5 before, the rest after", 20, 19, range(14, 20)},
        {"in the middle: 5 before, 4 after", 20, 10, range(5, 14)},
    };
    for (const Case &c : cases) {
        const QList<Message> messages = numbered(c.count);
        std::optional<Message> reported;
        // Ids start at 1 and list positions at 0, hence the minus one.
        if (c.reported)
            reported = messages.at(*c.reported - 1);
        EXPECT_EQ(idsOf(reportContext(messages, reported)), c.expected) << c.why;
    }
}

TEST(ReportRules, ContextLeavesOutWhatCannotGo) {
    // Ids 2 to 5 each break one rule: deleted, lost, system line and empty. Only 1 and 6 are left.
    QList<Message> messages = numbered(6);
    messages[1].setDeletedAt(QDateTime::currentDateTimeUtc());
    messages[2].e2eeState = E2EEState::lost;
    messages[3].kind = QStringLiteral("system");
    messages[4].text.clear();
    EXPECT_EQ(idsOf(reportContext(messages, std::nullopt)), (QList<qint64>{1, 6}));

    // Not among the loaded messages: alone when it may go, else nothing.
    EXPECT_EQ(idsOf(reportContext(messages, textMessage(99))), QList<qint64>{99});
    // Deleted, so it may not go, and the loaded messages must not be offered in its place.
    Message gone = textMessage(98);
    gone.setDeletedAt(QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(reportContext(messages, gone).isEmpty());
}

TEST(ReportRules, BodyCarriesWhatIsKnown) {
    // Comparing the whole object also proves which keys are missing: unknown conversation and
    // message ids are left out, while "comment" and "messages" are there even when empty. A
    // comment of blanks alone is trimmed to nothing.
    const Json bare = reportBody({}, QStringLiteral("   \n "), std::nullopt, std::nullopt, QStringLiteral("spam"), 42);
    EXPECT_EQ(bare, (Json{{"user_id", 42}, {"reason", "spam"}, {"comment", ""}, {"messages", Json::array()}}));

    AttachmentRef file;
    file.name = QStringLiteral("notes.txt");
    Message withFile = textMessage(8, QStringLiteral("look"));
    withFile.attachments = {file};
    const Json full = reportBody({textMessage(7), withFile}, QStringLiteral("  stop it "), 5, withFile,
                                 QStringLiteral("harassment"), 42);
    EXPECT_EQ(full.at("conversation_id"), 5);
    EXPECT_EQ(full.at("message_id"), 8);
    EXPECT_EQ(full.at("comment"), "stop it");
    // Attachments go as plain names, and a message without any has no "attachments" key.
    EXPECT_EQ(full.at("messages"),
              (Json::array({Json{{"message_id", 7}, {"text", "hello"}},
                            Json{{"message_id", 8}, {"text", "look"}, {"attachments", Json::array({"notes.txt"})}}})));
}

// Texts are cut by code points: a character outside the basic plane is kept or dropped whole.
TEST(ReportRules, BodyCutsTextsByCodePoints) {
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 code units
    // 998 letters and three faces are 1001 code points, one above the limit of 1000, so the last
    // face goes. Counting UTF-16 units instead would reach 1000 after the first face and lose two.
    const QString comment = QString(998, QLatin1Char('a')) + face + face + face;
    const Json cutComment = reportBody({}, comment, std::nullopt, std::nullopt, QStringLiteral("other"), 1);
    EXPECT_EQ(toQString(cutComment.at("comment").get<std::string>()), QString(998, QLatin1Char('a')) + face + face);

    // Goes over every limit of one message at once: 5000 characters of text, twelve files and a
    // first name of 300.
    Message longOne = textMessage(3, QString(5000, QLatin1Char('x')));
    for (int i = 0; i < 12; ++i) {
        AttachmentRef file;
        file.name = i == 0 ? QString(300, QLatin1Char('n')) : QStringLiteral("f%1").arg(i);
        longOne.attachments.append(file);
    }
    const Json body = reportBody({longOne}, {}, std::nullopt, std::nullopt, QStringLiteral("spam"), 1);
    const Json &item = body.at("messages").at(0);
    // The size is in bytes, which equals the number of characters because the text is plain ASCII.
    EXPECT_EQ(item.at("text").get<std::string>().size(), 4000u);
    ASSERT_EQ(item.at("attachments").size(), 10u);
    EXPECT_EQ(item.at("attachments").at(0).get<std::string>().size(), 255u);
    // The first ten files are kept in order, from the long name at index 0 to "f9"; "f10" and
    // "f11" are dropped.
    EXPECT_EQ(item.at("attachments").at(9), "f9");

    // Exactly at the limit, so nothing may be cut.
    const QString exact = QString(1000, QLatin1Char('b'));
    EXPECT_EQ(toQString(reportBody({}, exact, std::nullopt, std::nullopt, QStringLiteral("spam"), 1)
                            .at("comment")
                            .get<std::string>()),
              exact);
}
