// Notifications that the application state raises for new messages and
// reactions, shown by the test session's real notification server.
#include "notification_server.h"
#include "records.h"
#include "signed_in_fixture.h"
#include "test_shell.h"

#include "l10n/l10n.h"
#include "platform/desktop_service.h"
#include "state/device_settings.h"

namespace {

class StateNotifications : public SignedInTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(NotificationServer::running()) << "no notification server: run the tests through scripts/test.sh";
        server.reset();
        // The desktop's own texts here have no parameters.
        desktop.translate = [](const QString &language, const QString &key, const QHash<QString, QString> &) {
            return l10n::trLang(language, key);
        };
        runTask(desktop.init(QStringLiteral("en"), shell));
        shell.window.goAway();
        stateOptions.desktop = &desktop;
        restart();
        signIn();
        peer = userId + 1;
    }
    void TearDown() override {
        if (NotificationServer::running())
            server.reset();
    }

    void hold(qint64 id, const char *kind, const char *title = "") {
        Json conversation = conversationJson(id, userId, peer);
        conversation["kind"] = kind;
        conversation["title"] = title;
        deliver(QStringLiteral("conversation"), conversation);
    }
    void arrive(qint64 id, qint64 conversationId, const char *text) {
        deliver(QStringLiteral("message"), messageJson(id, conversationId, text));
    }
    // Waits for the notifications raised so far, then a little more, so that
    // one that should not be there would be.
    std::vector<NotificationServer::Shown> shownAfter(std::size_t count) {
        EXPECT_TRUE(server.waitForShown(count));
        runEventsFor(std::chrono::milliseconds(200));
        return server.shown();
    }

    NotificationServer server;
    DesktopService desktop{clock};
    TestShell shell;
    qint64 peer = 0;
};

TEST_F(StateNotifications, MessagesFollowTheSettingsAndLockedOnesStayPrivate) {
    hold(11, "direct");
    hold(12, "group", "Team");
    hold(13, "system");
    state->device().setNotifyGroups(false);
    arrive(1, 12, "in the group");
    arrive(2, 13, "from the system");
    // Locked, and open for now: still private.
    deliver(QStringLiteral("locks"), Json{{"conversation_ids", Json::array({11})}});
    state->openLocks();
    arrive(3, 11, "a secret");
    // Of a conversation that the lists cannot show (the service does not know it): nothing.
    arrive(4, 14, "from afar");

    const auto shown = shownAfter(2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].body, u"New message");
    EXPECT_EQ(shown[1].summary, u"Velmora");
    EXPECT_EQ(shown[1].body, u"New message");
}

TEST_F(StateNotifications, MutedAndSwitchedOffConversationsStayQuiet) {
    hold(11, "direct");
    deliver(QStringLiteral("mutes"), Json{{"11", "2099-01-01T00:00:00.000Z"}});
    arrive(1, 11, "muted");
    deliver(QStringLiteral("mutes"), Json::object());
    runTask(state->setNotifOff(true));
    arrive(2, 11, "all off");
    runTask(state->setNotifOff(false));
    arrive(3, 11, "shown");
    const auto shown = shownAfter(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, u"Bob");
}

TEST_F(StateNotifications, OnlyAnotherUsersReactionToMyMessageNotifies) {
    hold(11, "direct");
    Json mine = messageJson(5, 11, "mine");
    mine["sender_id"] = userId;
    deliver(QStringLiteral("message"), mine);
    arrive(6, 11, "theirs");
    server.reset();

    const auto react = [&](qint64 messageId, qint64 by, const char *emoji) {
        deliver(QStringLiteral("reaction"),
                Json{{"conversation_id", 11}, {"message_id", messageId}, {"user_id", by}, {"emoji", emoji}});
    };
    react(5, userId, "👍");  // my own reaction, from another device
    react(6, peer, "😂");    // on their own message
    deliver(QStringLiteral("reaction"), Json{{"conversation_id", "11"}, {"message_id", 5}, {"user_id", peer}});
    react(5, peer, "🎉");
    const auto shown = shownAfter(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, u"Bob");
    EXPECT_EQ(shown[0].body, l10n::trLang(state->locale(), QStringLiteral("notif_reaction"),
                                          {{QStringLiteral("emoji"), QStringLiteral("🎉")}}));
}

} // namespace
