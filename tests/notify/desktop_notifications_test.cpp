// The desktop service's notifications, shown by a real notification server
// on the test session's bus and clicked through its context menu.
#include "notification_server.h"
#include "run_task.h"

#include "api/conversation.h"
#include "api/message.h"
#include "api/user_info.h"
#include "platform/call_platform.h"
#include "platform/desktop_service.h"
#include "platform/desktop_service_shell.h"
#include "platform/notify_sound.h"

#include "fake_clock.h"
#include "test_shell.h"

#include <gtest/gtest.h>

namespace {

// Takes the place of real sound output: playing a file only appends its path to a list, which the
// tests then compare.
struct RecordingPlayer final : SoundPlayer {
    // Not owned. The list belongs to the fixture and has to outlive the player.
    QStringList *played;
    explicit RecordingPlayer(QStringList *played) : played(played) {}
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> play(QString file) override {
        played->append(file);
        co_return;
    }
};

// Replaces translation with a readable trace of the request: the key "notif_contact_request" with
// the name Carol becomes "notif_contact_request(name=Carol)", and a key without parameters stays
// bare. The expected texts therefore show both which key was used and what was passed to it.
QString keyed(const QString &, const QString &key, const QHash<QString, QString> &parameters) {
    QStringList parts;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        parts << it.key() + u'=' + it.value();
    // QHash iterates in no fixed order, so without sorting a text with several parameters could
    // differ between runs.
    parts.sort();
    return parts.isEmpty() ? key : key + u'(' + parts.join(u',') + u')';
}

Member member(qint64 userId, const QString &name) {
    Member entry;
    entry.userId = userId;
    entry.displayName = name;
    return entry;
}

// Alice (7) and Bob (8) are the members in every conversation, so a sender with another id, such
// as 99, is unknown to it.
Conversation conversation(qint64 id, const QString &kind, const QString &title = {}) {
    Conversation value;
    value.id = id;
    value.kind = kind;
    value.title = title;
    value.members = {member(7, QStringLiteral("Alice")), member(8, QStringLiteral("Bob"))};
    return value;
}

// The id is 100 for every message, even across conversations, so notifications that stay apart or
// replace one another cannot owe that to different message ids.
Message textMessage(qint64 conversationId, qint64 senderId, const QString &text) {
    Message message;
    message.id = 100;
    message.conversationId = conversationId;
    message.senderId = senderId;
    message.kind = QStringLiteral("text");
    message.text = text;
    return message;
}

UserInfo user(qint64 id, const QString &name) {
    UserInfo info;
    info.id = id;
    info.displayName = name;
    return info;
}

// Runs the desktop service with a fake clock and a fake window against a real notification server.
// What the service asks of the application lands in the lists below. The server works in its own
// time, so a test triggers a notification, waits for the server to record it, and only then reads
// the result.
class DesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, which
        // is why it asks again whether the server is there.
        ASSERT_TRUE(NotificationServer::running()) << "no notification server: run the tests through scripts/test.sh";
        server.reset();
        auto &sound = NotifySound::instance();
        sound.makePlayer = [this] { return std::make_unique<RecordingPlayer>(&played); };
        // Only adds a prefix, so a relative path that already begins with "assets/" shows up as
        // "/assets/assets/...", as the icon does.
        sound.assetPath = [](const QString &relative) { return QStringLiteral("/assets/") + relative; };
        desktop.translate = keyed;
        // Reads the member at the time of the call, so a test can move to another route by
        // assigning to it.
        desktop.currentRoute = [this] { return route; };
        desktop.openRoute = [this](const QString &path) { opened << path; };
        desktop.answerCall = [this](const QString &id) { answered << id; };
        desktop.declineCall = [this](const QString &id) { declined << id; };
        runTask(desktop.init(QStringLiteral("en"), shell));
        // The user is elsewhere unless a test says otherwise.
        shell.window.goAway();
    }
    void TearDown() override {
        // The factory captures this fixture while NotifySound is a single shared instance; left in
        // place, it would point to a destroyed object once the test is over.
        NotifySound::instance().makePlayer = nullptr;
        if (NotificationServer::running())
            server.reset();
    }

    // Waits for at least one notification and returns the last one recorded. It does not check
    // that there is just one, so tests that depend on this compare the size themselves. On a
    // timeout it records a failure and returns an empty value instead of reading past the end.
    NotificationServer::Shown only() {
        EXPECT_TRUE(server.waitForShown(1));
        const auto shown = server.shown();
        return shown.empty() ? NotificationServer::Shown{} : shown.back();
    }

    NotificationServer server;
    FakeClock clock;
    // Built from the clock, so the clock has to be declared before it and is destroyed after it.
    DesktopService desktop{clock};
    TestShell shell;
    QString route;
    QStringList played, opened, answered, declined;
};

TEST_F(DesktopNotificationsTest, MessagesShowTheirSenderAndPreview) {
    const struct {
        const char *name;
        Conversation conversation;
        qint64 sender;
        // A private notification names neither sender nor text: the application name and a generic
        // key take their place.
        bool isPrivate;
        QString summary, body;
    } cases[] = {
        {"direct", conversation(5, QStringLiteral("direct")), 7, false, QStringLiteral("Alice"),
         QStringLiteral("hello <b>there</b> & more")},
        {"group, sender not a member", conversation(6, QStringLiteral("group"), QStringLiteral("Team")), 99, false,
         QStringLiteral("Team"), QStringLiteral("? : hello <b>there</b> & more")},
        {"private", conversation(9, QStringLiteral("direct")), 7, true, QStringLiteral("Velmora"),
         QStringLiteral("notif_new_message")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.reset();
        // The outer spaces must be trimmed, while the tags and the ampersand must reach the reader
        // as typed and not as formatting.
        const auto message = textMessage(c.conversation.id, c.sender, QStringLiteral("  hello <b>there</b> & more "));
        runTask(desktop.notifyMessage(message, c.conversation, c.isPrivate, false, QString()));
        const auto shown = only();
        EXPECT_EQ(shown.application, QStringLiteral("Velmora"));
        EXPECT_EQ(shown.summary, c.summary);
        EXPECT_EQ(shown.body, c.body);
        EXPECT_EQ(shown.icon, QStringLiteral("/assets/assets/branding/tray.ico"));
    }
}

TEST_F(DesktopNotificationsTest, ALaterMessageReplacesTheConversationsNotification) {
    const auto chat = conversation(5, QStringLiteral("direct"));
    runTask(desktop.notifyMessage(textMessage(5, 7, QStringLiteral("one")), chat, false, false, QString()));
    runTask(desktop.notifyMessage(textMessage(5, 7, QStringLiteral("two")), chat, false, false, QString()));
    runTask(desktop.notifyMessage(textMessage(6, 7, QStringLiteral("other")), conversation(6, QStringLiteral("direct")),
                                  false, false, QString()));
    // A replacement is recorded as another showing, so three are expected here although only two
    // notifications remain displayed at the end.
    ASSERT_TRUE(server.waitForShown(3));
    // The server records what it shows in its own time, not always in order.
    QHash<QString, QString> serverIds;
    for (const auto &shown : server.shown())
        serverIds.insert(shown.body, shown.serverId);
    // An equal server id means that the second message took over the first one's notification
    // instead of adding a new one.
    EXPECT_EQ(serverIds.value(QStringLiteral("two")), serverIds.value(QStringLiteral("one")));
    EXPECT_NE(serverIds.value(QStringLiteral("other")), serverIds.value(QStringLiteral("one")));
    EXPECT_EQ(server.displayedCount(), 2);
}

TEST_F(DesktopNotificationsTest, TheOwnSoundPlaysOnlyOutsideQuietHoursAfterTheNotification) {
    const struct {
        bool quiet;
        // An empty name and "none" both leave the player unused; any other name is turned into a
        // file, as "crystal" becomes sounds/notify_crystal.wav.
        QString sound;
        QStringList played;
    } cases[] = {
        {false, QString(), {}},
        {false, QStringLiteral("crystal"), {QStringLiteral("/assets/sounds/notify_crystal.wav")}},
        {false, QStringLiteral("none"), {}},
        {true, QStringLiteral("crystal"), {}},
    };
    const auto chat = conversation(5, QStringLiteral("direct"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sound.toStdString() + (c.quiet ? " quiet" : ""));
        played.clear();
        runTask(desktop.notifyMessage(textMessage(5, 7, QStringLiteral("hi")), chat, false, c.quiet, c.sound));
        runTask(desktop.notifyReaction(5, QStringLiteral("Alice"), QStringLiteral("notif_reaction"), c.quiet, c.sound));
        // The message and the reaction each play the sound once, so the list is expected twice
        // over.
        QStringList expected = c.played + c.played;
        EXPECT_EQ(played, expected);
    }
    // Contact notifications leave the sound to the desktop.
    played.clear();
    runTask(desktop.notifyContactRequest(user(3, QStringLiteral("Carol")), false, false));
    EXPECT_TRUE(played.isEmpty());
}

TEST_F(DesktopNotificationsTest, NothingIsShownForWhatTheUserIsLookingAt) {
    // The window has to be both visible and focused for the open route to count as something the
    // user is looking at.
    shell.window.visible = shell.window.focused = true;
    route = QStringLiteral("/c/5");
    runTask(desktop.notifyMessage(textMessage(5, 7, QStringLiteral("seen")), conversation(5, QStringLiteral("direct")),
                                  false, false, QString()));
    runTask(desktop.notifyReaction(5, QStringLiteral("Alice"), QStringLiteral("r"), false, QString()));
    // Contact notifications are held back by the contacts page, just as messages and reactions are
    // by their conversation's page.
    route = QStringLiteral("/contacts");
    runTask(desktop.notifyContactRequest(user(3, QStringLiteral("Carol")), false, false));
    // The same while the window is hidden.
    shell.window.goAway();
    runTask(desktop.notifyContactRequest(user(3, QStringLiteral("Carol")), false, false));
    const auto shown = only();
    // Four calls were made and one notification was recorded, so the three made while the window
    // was in front showed nothing.
    EXPECT_EQ(server.shown().size(), 1u);
    EXPECT_EQ(shown.body, QStringLiteral("notif_contact_request(name=Carol)"));
}

TEST_F(DesktopNotificationsTest, ContactNotificationsHaveOneIdPerKindAndUser) {
    runTask(desktop.notifyContactRequest(user(3, QStringLiteral("Carol")), false, false));
    // The first flag asks for a private text, which is why the generic key without a name is
    // expected for this call.
    runTask(desktop.notifyContactAccepted(user(3, QStringLiteral("Carol")), true, false));
    runTask(desktop.notifyBlockStatus(3, QStringLiteral("Carol"), true, false, false));
    runTask(desktop.notifyBlockStatus(3, QStringLiteral("Carol"), false, true, true));
    ASSERT_TRUE(server.waitForShown(4));
    QHash<QString, QString> serverIds;
    // Keyed by body, because the order in which the server records the four is not fixed.
    for (const auto &entry : server.shown()) {
        serverIds.insert(entry.body, entry.serverId);
        EXPECT_EQ(entry.summary, QStringLiteral("Velmora"));
    }
    QStringList bodies = serverIds.keys();
    bodies.sort();
    EXPECT_EQ(bodies, (QStringList{QStringLiteral("notif_blocked(name=Carol)"),
                                   QStringLiteral("notif_contact_accepted_generic"),
                                   QStringLiteral("notif_contact_request(name=Carol)"),
                                   QStringLiteral("notif_unblocked_generic")}));
    // Blocking and unblocking share one notification.
    EXPECT_EQ(serverIds.value(QStringLiteral("notif_unblocked_generic")),
              serverIds.value(QStringLiteral("notif_blocked(name=Carol)")));
    // Four showings leave three notifications: the request, the acceptance, and the block status
    // that was replaced.
    EXPECT_EQ(server.displayedCount(), 3);
    // A click opens the contacts.
    server.pick(serverIds.value(QStringLiteral("notif_contact_request(name=Carol)")), QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{QStringLiteral("/contacts")});
}

TEST_F(DesktopNotificationsTest, ClearingAConversationRemovesItsMessageAndReaction) {
    runTask(desktop.notifyMessage(textMessage(5, 7, QStringLiteral("hi")), conversation(5, QStringLiteral("direct")),
                                  false, false, QString()));
    runTask(desktop.notifyReaction(5, QStringLiteral("Alice"), QStringLiteral("r"), false, QString()));
    runTask(desktop.notifyMessage(textMessage(6, 7, QStringLiteral("hi")), conversation(6, QStringLiteral("direct")),
                                  false, false, QString()));
    ASSERT_TRUE(server.waitForShown(3));
    // A message and a reaction of the same conversation do not replace each other, so conversation
    // 5 holds two of these three.
    EXPECT_EQ(server.displayedCount(), 3);
    runTask(desktop.clearConversation(5));
    // Both notifications of conversation 5 go, leaving the one of conversation 6. The removal
    // reaches the server in its own time, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return server.displayedCount() == 1; }));
    // Clearing what is gone already changes nothing.
    runTask(desktop.clearConversation(5));
    EXPECT_EQ(server.displayedCount(), 1);
}

TEST_F(DesktopNotificationsTest, ACallNotificationOffersAnswerAndDecline) {
    runTask(desktop.notifyCall(QStringLiteral("Incoming call"), QStringLiteral("c-42"), 5, QStringLiteral("Alice")));
    const auto shown = only();
    EXPECT_EQ(shown.summary, QStringLiteral("Alice"));
    EXPECT_EQ(shown.body, QStringLiteral("Incoming call"));
    EXPECT_EQ(shown.urgency, QStringLiteral("CRITICAL"));
    EXPECT_EQ(shown.category, QStringLiteral("call.incoming"));
    // The hidden window came forward without taking the focus.
    EXPECT_TRUE(shell.window.visible);
    // Raising the window must not take keystrokes away from what the user is doing; the focus
    // comes only with the answer, where the count below becomes 1.
    EXPECT_EQ(shell.window.focuses, 0);

    // The action carries the call's id after the colon, and this is how "c-42" gets back to
    // answerCall. pick also returns the menu entries, so the labels of both buttons can be
    // checked.
    const auto menu = server.pick(shown.serverId, QStringLiteral("call-answer:c-42"));
    EXPECT_TRUE(menu.contains(QStringLiteral("#call_answer (Alice) [%1,call-answer:c-42]").arg(shown.serverId)))
        << menu.join(u'\n').toStdString();
    EXPECT_TRUE(menu.contains(QStringLiteral("#call_decline (Alice) [%1,call-decline:c-42]").arg(shown.serverId)));
    ASSERT_TRUE(waitUntil([&] { return !answered.isEmpty(); }));
    EXPECT_EQ(answered, QStringList{QStringLiteral("c-42")});
    EXPECT_TRUE(declined.isEmpty());
    EXPECT_EQ(shell.window.focuses, 1);
}

TEST_F(DesktopNotificationsTest, ClicksOnACallNotification) {
    const struct {
        const char *name;
        QString action;
        QStringList answered, declined, opened;
        // Declining leaves the user where they are, while a click on the body opens the
        // conversation and focuses the window once.
        int focuses;
    } cases[] = {
        {"decline", QStringLiteral("call-decline:c-1"), {}, {QStringLiteral("c-1")}, {}, 0},
        {"body", QStringLiteral("default"), {}, {}, {QStringLiteral("/c/5")}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all the cases, so the server, the window and the recorded
        // lists have to start afresh each time; otherwise the wait below could be satisfied by the
        // previous case.
        server.reset();
        shell.window.goAway();
        shell.window.focuses = 0;
        answered.clear();
        declined.clear();
        opened.clear();
        runTask(desktop.notifyCall(QStringLiteral("Incoming call"), QStringLiteral("c-1"), 5, QStringLiteral("Alice")));
        const auto shown = only();
        server.pick(shown.serverId, c.action);
        // Either list may be the one that fills, so the wait accepts both, and the comparisons
        // then check that the right one did.
        ASSERT_TRUE(waitUntil([&] { return !declined.isEmpty() || !opened.isEmpty(); }));
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(declined, c.declined);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(shell.window.focuses, c.focuses);
    }
}

TEST_F(DesktopNotificationsTest, TheEndOfTheRingingRemovesTheCallAndPutsTheWindowBack) {
    const struct {
        const char *name;
        // The window goes back into hiding only if it is not to be kept and the user has not
        // focused it in the meantime.
        bool keepWindow, focusedMeanwhile, visibleAfter;
    } cases[] = {
        {"ended", false, false, false},
        {"answered", true, false, true},
        {"ended after the user clicked into the window", false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.reset();
        // The second case leaves the window visible, so it is hidden again before each call.
        shell.window.goAway();
        runTask(desktop.notifyCall(QStringLiteral("Incoming call"), QStringLiteral("c-1"), 5, QStringLiteral("Alice")));
        ASSERT_TRUE(server.waitForShown(1));
        ASSERT_EQ(server.displayedCount(), 1);
        // Set after the notification raised the window, this stands for a click into it while the
        // call was ringing.
        shell.window.focused = c.focusedMeanwhile;
        runTask(desktop.clearCall(c.keepWindow));
        EXPECT_TRUE(waitUntil([&] { return server.displayedCount() == 0; }));
        EXPECT_EQ(shell.window.visible, c.visibleAfter);
    }
}

TEST_F(DesktopNotificationsTest, TheCallPlatformAnnouncesEachRingingCallOnce) {
    CallPlatform platform(desktop);
    CallPlatformState ringing;
    ringing.call = CallPlatformState::Call{QStringLiteral("c-1"), 5, true};
    ringing.language = QStringLiteral("en");
    ringing.title = QStringLiteral("Alice");
    ringing.ringing = ringing.live = true;
    runTask(platform.update(ringing));
    // The same state arrives twice on purpose: the call's id is already noted, so the second
    // update must not show it again.
    runTask(platform.update(ringing));
    ASSERT_TRUE(server.waitForShown(1));
    EXPECT_EQ(server.shown().size(), 1u);
    EXPECT_EQ(server.shown()[0].body, QStringLiteral("call_incoming_video"));
    EXPECT_EQ(platform.notifiedCallId, QStringLiteral("c-1"));

    // Answered: the ringing ends, the window stays.
    auto active = ringing;
    // live stays true, which tells an answered call from one that is over and keeps the window
    // open.
    active.ringing = false;
    runTask(platform.update(active));
    EXPECT_FALSE(platform.notifiedCallId);
    EXPECT_TRUE(waitUntil([&] { return server.displayedCount() == 0; }));
    EXPECT_TRUE(shell.window.visible);

    // A second call, with private notifications: nobody is named.
    server.reset();
    // Copied from the ringing state, not the answered one, so the new id is what makes it a call
    // to announce.
    auto second = ringing;
    second.call->id = QStringLiteral("c-2");
    second.call->video = false;
    second.privateNotifications = true;
    runTask(platform.update(second));
    const auto shown = only();
    EXPECT_EQ(shown.summary, QStringLiteral("Velmora"));
    EXPECT_EQ(shown.body, QStringLiteral("call_incoming"));
}

TEST_F(DesktopNotificationsTest, ACallThatRangInTheForegroundIsNeverAnnounced) {
    CallPlatform platform(desktop);
    CallPlatformState ringing;
    ringing.call = CallPlatformState::Call{QStringLiteral("c-1"), 5, false};
    ringing.ringing = ringing.live = true;
    // The first update arrives while the application is in front, so the call is noted without a
    // notification.
    ringing.foreground = true;
    runTask(platform.update(ringing));
    ringing.foreground = false;
    runTask(platform.update(ringing));
    // The id is remembered although nothing was shown. That memory keeps the second update silent
    // after the application has left the foreground.
    EXPECT_EQ(platform.notifiedCallId, QStringLiteral("c-1"));
    // A notification after these would show first.
    runTask(desktop.notifyContactRequest(user(3, QStringLiteral("Carol")), true, false));
    EXPECT_EQ(only().body, QStringLiteral("notif_contact_request_generic"));
    // The contact request is the only record, so neither update reached the server.
    EXPECT_EQ(server.shown().size(), 1u);
}

} // namespace
