/*
 * Checks the rules that the loopback service applies to epochs, wraps, sealed messages and key
 * lookups, by posting hand-made requests through the accounts' REST clients. Alice and Bob share
 * one conversation and Carol stays outside it, so each test has a member and an outsider at hand.
 * Refusals are compared by error code through apiErrorOf, which gives a fixed note when nothing
 * was thrown. Order matters within a test: an accepted epoch moves the conversation on, and later
 * requests count from there.
 */
#include "e2ee_fixture.h"

#include "conversation_routes.h"
#include "run_task.h"

namespace {

// The service's side of the conversation keys: who may post an epoch, which
// epoch, for whom, and who gets which wrap.
class E2EERoutesTest : public E2EETest {
protected:
    // The key and signature are fixed text. Posts that carry them are accepted below, so the route
    // judges who is wrapped for and not whether the signature holds.
    static Json wrap(qint64 userId) {
        return {{"user_id", userId}, {"generation", 1}, {"wrapped", "d3JhcA=="}, {"signature", "c2ln"}};
    }
    QString postEpoch(TestAccount &by, qint64 conversationId, const Json &body) {
        return apiErrorOf([&] {
            runTask(by.client->post(QStringLiteral("/api/conversations/%1/keys").arg(conversationId), body));
        });
    }
    Json ownWraps(TestAccount &by, qint64 conversationId, qint64 epoch) {
        const ApiClient::Query query{{QStringLiteral("epoch"), QString::number(epoch)}};
        return runTask(by.client->get(QStringLiteral("/api/conversations/%1/keys").arg(conversationId), query));
    }

    // Members are initialised in the order of declaration, so the accounts have to stand above id,
    // whose initialiser reads Alice and Bob.
    TestAccount &alice = account("alice");
    TestAccount &bob = account("bob");
    TestAccount &carol = account("carol");
    qint64 id = conversation({&alice, &bob});
};

TEST_F(E2EERoutesTest, OnlyAMemberPostsTheNextEpochForEveryActiveMember) {
    // The device is passed apart from the poster, so that a case can pair a user with somebody
    // else's device.
    const auto body = [&](qint64 epoch, Json wraps, qint64 device) {
        return Json{{"epoch", epoch}, {"device_id", device}, {"wraps", std::move(wraps)}};
    };
    const Json both = {wrap(alice.userId), wrap(bob.userId)};
    struct Case {
        const char *name;
        TestAccount *by;
        Json body;
        const char *error;
    };
    // Each case breaks one rule and keeps the rest valid, so the error code shows which check
    // refused it. For example, the conversation is at epoch 0, so the next is 1 and a post of 2 is
    // a conflict, although its wraps and device are right.
    const std::vector<Case> cases = {
        {"not a member", &carol, body(1, both, carol.deviceId), "not_member"},
        {"another user's device", &alice, body(1, both, bob.deviceId), "device_not_approved"},
        {"not the next epoch", &alice, body(2, both, alice.deviceId), "epoch_conflict"},
        {"a member left out", &alice, body(1, {wrap(alice.userId)}, alice.deviceId), "invalid_wraps"},
        {"a wrap for an outsider", &alice, body(1, {wrap(alice.userId), wrap(bob.userId), wrap(carol.userId)}, alice.deviceId), "invalid_wraps"},
        {"a member twice", &alice, body(1, {wrap(alice.userId), wrap(bob.userId), wrap(bob.userId)}, alice.deviceId), "invalid_wraps"},
        {"a wrap without its key", &alice, body(1, {wrap(alice.userId), {{"user_id", bob.userId}, {"generation", 1}}}, alice.deviceId), "bad_request"},
    };
    for (const auto &[name, by, request, error] : cases)
        EXPECT_EQ(postEpoch(*by, id, request), QString::fromLatin1(error)) << name;
    // The refused posts left the epoch at 0, which the valid post of epoch 1 below depends on.
    EXPECT_EQ(service.conversations().at(id).keyEpoch, 0);

    EXPECT_EQ(postEpoch(alice, id, body(1, both, alice.deviceId)), QStringLiteral("(nothing thrown)"));
    // The same epoch from another member comes too late: the conversation is at 1 now and expects
    // 2.
    EXPECT_EQ(postEpoch(bob, id, body(1, both, bob.deviceId)), QStringLiteral("epoch_conflict"));
    const auto conversation = conversationOf(bob, id);
    EXPECT_EQ(conversation.keyEpoch, 1);
    EXPECT_TRUE(conversation.e2ee);

    // A member who left can no longer make epochs, and is not wrapped for.
    service.conversations().leave(id, bob.userId);
    EXPECT_EQ(postEpoch(bob, id, body(2, {wrap(alice.userId)}, bob.deviceId)), QStringLiteral("not_member"));
    // The list that was complete for epoch 1 is refused for epoch 2, because Bob now counts as an
    // outsider in it.
    EXPECT_EQ(postEpoch(alice, id, body(2, both, alice.deviceId)), QStringLiteral("invalid_wraps"));
    EXPECT_EQ(postEpoch(alice, id, body(2, {wrap(alice.userId)}, alice.deviceId)), QStringLiteral("(nothing thrown)"));
}

TEST_F(E2EERoutesTest, EachMemberGetsOnlyItsOwnWraps) {
    const Json body = {{"epoch", 1}, {"device_id", alice.deviceId}, {"wraps", {wrap(alice.userId), wrap(bob.userId)}}};
    ASSERT_EQ(postEpoch(alice, id, body), QStringLiteral("(nothing thrown)"));

    const Json mine = ownWraps(bob, id, 1);
    // The epoch holds two wraps, but Bob is given one. The conversation, epoch and creator checked
    // below are not part of what wrap() builds; the service adds them from the post.
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["user_id"], bob.userId);
    EXPECT_EQ(mine[0]["conversation_id"], id);
    EXPECT_EQ(mine[0]["epoch"], 1);
    EXPECT_EQ(mine[0]["creator_user_id"], alice.userId);
    EXPECT_EQ(mine[0]["creator_device_id"], alice.deviceId);
    // A member who asks for an epoch that does not exist gets an empty array, whereas an outsider
    // and an unknown conversation are errors.
    EXPECT_EQ(ownWraps(bob, id, 2), Json::array());
    EXPECT_EQ(apiErrorOf([&] { ownWraps(carol, id, 1); }), QStringLiteral("not_member"));
    EXPECT_EQ(apiErrorOf([&] { ownWraps(carol, 999, 1); }), QStringLiteral("not_found"));
}

TEST_F(E2EERoutesTest, SealedMessagesAreStoredAsTheyCameAndOnlyUnderTheCurrentEpoch) {
    // The conversation has no epoch yet, so send() makes the first one before it seals.
    const auto message = send(alice, id, QStringLiteral("bonjour"));
    const Json stored = runTask(bob.client->get(QStringLiteral("/api/conversations/%1/messages").arg(id)));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["e2ee"], message.e2ee->toJson());
    EXPECT_FALSE(dumpJson(stored).contains("bonjour"));

    // The fixed client_id can be used again because each of these posts is refused.
    const auto post = [&](TestAccount &by, Json payload) {
        const Json body = {{"client_id", "c-x"}, {"kind", "text"}, {"e2ee", std::move(payload)}};
        return apiErrorOf([&] { runTask(by.client->post(QStringLiteral("/api/conversations/%1/messages").arg(id), body)); });
    };
    auto oldEpoch = message.e2ee->toJson();
    // Epoch 0 lies behind the current epoch 1, so the sender is told to rotate.
    oldEpoch["epoch"] = 0;
    EXPECT_EQ(post(alice, oldEpoch), QStringLiteral("key_rotation_needed"));
    // The envelope names Alice's device, which is not one of Bob's.
    EXPECT_EQ(post(bob, message.e2ee->toJson()), QStringLiteral("device_not_approved"));
    EXPECT_EQ(post(carol, message.e2ee->toJson()), QStringLiteral("not_member"));
}

TEST_F(E2EERoutesTest, PeerKeysComeAtMost100AtATime) {
    QStringList ids;
    // 101 ids are one more than a request may carry. This id hides the fixture's conversation id
    // inside the loop.
    for (int id = 1; id <= 101; ++id)
        ids.append(QString::number(id));
    const auto users = [&](const QString &list) {
        const ApiClient::Query query{{QStringLiteral("ids"), list}};
        return runTask(alice.client->get(QStringLiteral("/api/e2ee/users"), query));
    };
    EXPECT_EQ(apiErrorOf([&] { users(ids.join(QLatin1Char(','))); }), QStringLiteral("too_many_ids"));
    EXPECT_EQ(apiErrorOf([&] { users(QStringLiteral("1,x")); }), QStringLiteral("bad_request"));
    // Bob is named twice and user 500 does not exist: duplicates are merged and unknown ids left
    // out, so one entry comes back.
    const Json found = users(QStringLiteral("%1,500,%1").arg(bob.userId));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["user_id"], bob.userId);
    EXPECT_EQ(found[0]["devices"].size(), 1u);
}

} // namespace
