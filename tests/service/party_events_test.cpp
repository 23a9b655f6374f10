// What every party of a conversation or a contact request hears and reads:
// the realtime events of a new conversation and of an accepted request reach
// both sides, and conversation answers carry each member's read and
// delivered positions.
#include "conversation_routes.h"
#include "service_listeners.h"

namespace {

using PartyEvents = ListenersTest;

// The caller hears of the conversation too, so a client can rely on the event alone. The event
// data must equal the answer of the POST for both parties, which means that nothing in it may
// depend on who is looking.
TEST_F(PartyEvents, BothSidesHearOfANewDirectConversation) {
    auto &alice = listener(QStringLiteral("alice"));
    auto &bob = listener(QStringLiteral("bob"));
    const Json body{{"user_id", bob.userId}};
    const Json created = runTask(alice.client.post(QStringLiteral("/api/conversations/direct"), body));
    // Comparing with a one-element vector checks the content and the count at once. The wait comes
    // first, since the event travels over a socket and may arrive after the answer.
    for (auto *party : {&alice, &bob}) {
        SCOPED_TRACE(party->userId);
        ASSERT_TRUE(waitUntil([&] { return !party->eventsOf(QStringLiteral("conversation")).empty(); }));
        EXPECT_EQ(party->eventsOf(QStringLiteral("conversation")), std::vector<Json>{created});
    }
    // Asking again answers the same conversation and tells nobody anything new.
    EXPECT_EQ(runTask(bob.client.post(QStringLiteral("/api/conversations/direct"), Json{{"user_id", alice.userId}})),
              created);
    // The counts are read after settling, because a second event that was wrongly sent could
    // otherwise still be on its way and go unnoticed.
    settle(alice);
    settle(bob);
    EXPECT_EQ(alice.eventsOf(QStringLiteral("conversation")).size(), 1u);
    EXPECT_EQ(bob.eventsOf(QStringLiteral("conversation")).size(), 1u);
}

TEST_F(PartyEvents, BothSidesHearOfARequestAndItsAcceptance) {
    auto &carol = listener(QStringLiteral("carol"));
    auto &bob = listener(QStringLiteral("bob"));
    runTask(carol.client.post(QStringLiteral("/api/contact-requests"), Json{{"user_id", bob.userId}}));
    // This has to be an ASSERT: front() on an empty vector is undefined, so the test must end here
    // if nothing came.
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("contact_request")).empty(); }));
    const Json request = bob.eventsOf(QStringLiteral("contact_request")).front();
    EXPECT_EQ(request.at("from").at("id"), carol.userId);
    EXPECT_EQ(request.at("status"), "pending");

    // The id is taken from Bob's event and not from Carol's answer, which shows that the event
    // alone is enough to accept a request.
    runTask(bob.client.post(QStringLiteral("/api/contact-requests/%1/accept").arg(request.at("id").get<qint64>())));
    // Each side has its own connection, so the arrival of one event says nothing about the other
    // and both need a wait.
    ASSERT_TRUE(waitUntil([&] { return !carol.eventsOf(QStringLiteral("contact")).empty(); }));
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("contact")).empty(); }));
    // The sender hears of an acceptance; the one who accepted, of a new contact.
    const Json toSender = carol.eventsOf(QStringLiteral("contact")).front();
    EXPECT_EQ(toSender.at("user").at("id"), bob.userId);
    // With the default of false, a missing field fails the expectation instead of throwing.
    EXPECT_EQ(toSender.value("accepted", false), true);
    const Json toAccepter = bob.eventsOf(QStringLiteral("contact")).front();
    EXPECT_EQ(toAccepter.at("user").at("id"), carol.userId);
    EXPECT_EQ(toAccepter.at("user").at("is_contact"), true);
    EXPECT_FALSE(toAccepter.contains("accepted"));
    // Carol made the request herself and must not be told of it as if it had come in.
    settle(carol);
    EXPECT_TRUE(carol.eventsOf(QStringLiteral("contact_request")).empty());
}

TEST_F(PartyEvents, ConversationAnswersCarryTheMembersReadAndDeliveredPositions) {
    auto &alice = listener(QStringLiteral("alice"));
    auto &bob = listener(QStringLiteral("bob"));
    // Created straight in the store, so this test depends on the routes for messages and positions
    // but not on the one that creates conversations.
    const qint64 id = service.conversations().create(QStringLiteral("direct"), {alice.userId, bob.userId});
    const QString path = QStringLiteral("/api/conversations/%1").arg(id);
    std::vector<qint64> sent;
    for (const char *text : {"one", "two"})
        sent.push_back(runTask(alice.client.post(path + QStringLiteral("/messages"), Json{{"text", text}}))
                           .at("id")
                           .get<qint64>());
    // Delivered goes to the second message, then read to the first. The later call names the older
    // message, so the check below also proves that reading message one does not pull the delivered
    // position back from message two.
    runTask(bob.client.post(path + QStringLiteral("/delivered"), Json{{"message_id", sent[1]}}));
    runTask(bob.client.post(path + QStringLiteral("/read"), Json{{"message_id", sent[0]}}));

    // The positions stay Json so that null can be compared like an id. A missing member also gives
    // two nulls, which is what Alice's check expects, hence the explicit failure.
    const auto positions = [&](const Json &conversation, qint64 userId) {
        for (const Json &member : conversation.at("members"))
            if (member.at("user_id") == userId)
                return std::pair{member.at("last_read_message_id"), member.at("last_delivered_message_id")};
        ADD_FAILURE() << "no member " << userId;
        return std::pair{Json(), Json()};
    };
    const Json fetched = runTask(alice.client.get(path));
    const Json sync = runTask(alice.client.get(QStringLiteral("/api/sync")));
    // Stays null if the sync page lacks the conversation; looking up "members" in it then throws,
    // so the test cannot pass by accident.
    Json synced;
    for (const Json &conversation : sync.at("conversations"))
        if (conversation.at("id") == id)
            synced = conversation;
    // The single conversation and its entry on the sync page must agree. Alice sent both messages,
    // yet her own positions remain null: sending does not count as reading.
    for (const Json &answer : {fetched, synced}) {
        EXPECT_EQ(positions(answer, bob.userId), (std::pair{Json(sent[0]), Json(sent[1])}));
        // Nothing read or delivered yet: no position.
        EXPECT_EQ(positions(answer, alice.userId), (std::pair{Json(), Json()}));
    }
}

}  // namespace
