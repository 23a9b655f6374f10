/*
 * Sends requests from an ApiClient signed in as alice to a listening LoopbackService and checks
 * paging, access and history limits. The fixture fills the service anew for each test, and the
 * expected message ids rest on the order in which it adds them.
 */
#include "conversation_routes.h"
#include "loopback_service.h"
#include "run_task.h"
#include "sync_routes.h"

#include "api/api_client.h"
#include "api/api_exception.h"

#include <gtest/gtest.h>

namespace {

// Two users who share one conversation and a third who is in another.
class SyncRoutesTest : public ::testing::Test {
protected:
    SyncRoutesTest() {
        // A constructor cannot use ASSERT_TRUE, so a failed listen is recorded and the set-up runs
        // on.
        EXPECT_TRUE(service.listen());
        alice = service.createUser(QStringLiteral("alice"));
        bob = service.createUser(QStringLiteral("bob"));
        carol = service.createUser(QStringLiteral("carol"));
        shared = service.conversations().create(QStringLiteral("direct"), {alice, bob});
        // Bob is in both conversations, so alice shares a peer with carol but no conversation.
        other = service.conversations().create(QStringLiteral("direct"), {carol, bob});
        for (int i = 0; i < 5; ++i)
            service.conversations().addMessage(service.conversations().at(shared), alice, Json{{"text", "a"}});
        service.conversations().addMessage(service.conversations().at(other), carol, Json{{"text", "secret"}});
        client = std::make_unique<ApiClient>(service.baseUrl());
        client->token = service.createToken(alice);
    }

    // Gives 200 for a call that returns without an ApiException; the status is not read from the
    // response.
    int statusOf(const QString &path) {
        try {
            runTask(client->get(path));
        } catch (const ApiException &error) {
            return error.status;
        }
        return 200;
    }

    // Declared before the client, so it is destroyed after it.
    LoopbackService service;
    qint64 alice = 0, bob = 0, carol = 0, shared = 0, other = 0;
    std::unique_ptr<ApiClient> client;
};

TEST_F(SyncRoutesTest, PagesHoldOnlyTheCallersOwnDataAfterTheCursor) {
    // With two messages a page, the five take three requests: since 0 gives 1 and 2, since 2 gives
    // 3 and 4, since 4 gives 5 and has_more turns false.
    addSyncRoutes(service, 2);
    QList<qint64> seen;
    qint64 cursor = 0;
    bool more = true;
    while (more) {
        const ApiClient::Query query{{QStringLiteral("since"), QString::number(cursor)}};
        const Json page = runTask(client->get(QStringLiteral("/api/sync"), query));
        ASSERT_EQ(page["conversation_ids"], Json::array({shared}));
        for (const Json &message : page["messages"]) {
            EXPECT_EQ(message["conversation_id"], shared);
            seen.append(message["id"].get<qint64>());
        }
        EXPECT_LE(page["messages"].size(), 2u);
        cursor = page["cursor"].get<qint64>();
        more = page["has_more"].get<bool>();
    }
    // Comparing the whole list also catches repeated ids and a wrong order across pages.
    EXPECT_EQ(seen, (QList<qint64>{1, 2, 3, 4, 5}));
}

TEST_F(SyncRoutesTest, ConversationPathsAndUsersRequireSharing) {
    struct Case {
        QString path;
        int status;
    };
    // A conversation alice is not in answers 403 and an unknown one 404, while carol, who exists,
    // is reported as not found.
    const Case cases[] = {
        {QStringLiteral("/api/conversations/%1").arg(shared), 200},
        {QStringLiteral("/api/conversations/%1").arg(other), 403},
        {QStringLiteral("/api/conversations/%1/messages").arg(other), 403},
        {QStringLiteral("/api/conversations/999/messages"), 404},
        {QStringLiteral("/api/users/%1").arg(bob), 200},
        {QStringLiteral("/api/users/%1").arg(carol), 404},
    };
    for (const Case &c : cases)
        EXPECT_EQ(statusOf(c.path), c.status) << c.path.toStdString();
}

TEST_F(SyncRoutesTest, OlderMessagesComeBeforeTheGivenIdNewestLast) {
    // The bound is exclusive: 5 itself drops out, 1 to 4 remain, and the limit keeps the last two.
    const ApiClient::Query query{{QStringLiteral("before"), QStringLiteral("5")}, {QStringLiteral("limit"), QStringLiteral("2")}};
    const Json older = runTask(client->get(QStringLiteral("/api/conversations/%1/messages").arg(shared), query));
    ASSERT_EQ(older.size(), 2u);
    EXPECT_EQ(older[0]["id"], 3);
    EXPECT_EQ(older[1]["id"], 4);
}

}  // namespace
