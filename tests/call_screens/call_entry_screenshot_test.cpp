// The ways into calls in the four languages, light and dark, narrow and
// wide, saved under "screenshots/call_entry/" for review, each passing the
// layout check: the calls tab with its journal and favourites, the empty tab,
// the new-call sheet, the header's choice pill, the group call banner, the
// member chooser and the call settings page.
#include "call_phones.h"
#include "call_routes.h"
#include "fake_peer_engine.h"
#include "group_call_routes.h"
#include "people_store.h"
#include "layout_check.h"

#include "calls/ui/call_button.h"
#include "calls/ui/call_settings_page.h"
#include "calls/ui/group_call_entry.h"
#include "toolkit/overlay_host.h"
#include "toolkit/router.h"

#include <QDir>

#include <functional>

namespace {

// Sets up one well-filled account and walks its window through a list of shots, once for each mix
// of language, brightness and width. A shot is a closure that leads the window to one state and
// asserts that it got there. The loop then saves and checks the picture and closes what the shot
// opened, so the next one starts from an uncovered window. Data is written straight into the
// service, so a client has to sync before its pages can show it. The second test takes the calls
// tab of an account without calls.
class CallEntryScreenshots : public CallPhones {
protected:
    FakePeerEngine engine;
};

TEST_F(CallEntryScreenshots, EveryScreenInEachLanguageBrightnessAndWidth) {
    ChatClient &alice = phone(QStringLiteral("alice"), engine);
    service.user(alice.userId)["display_name"] = "Alice Durand";
    QList<ChatClient *> members{&alice};
    const QStringList names{QStringLiteral("Bob Martin"),     QStringLiteral("Carla Bianchi-Esposito"),
                            QStringLiteral("Dan Weber"),      QStringLiteral("Eva Lindqvist"),
                            QStringLiteral("François Dupré"), QStringLiteral("Greta Huber"),
                            QStringLiteral("Hugo Rossi"),     QStringLiteral("Ines Keller")};
    for (const QString &name : names) {
        // The login is the first word in lower case: "Carla Bianchi-Esposito" signs in as "carla".
        const QString login = name.section(u' ', 0, 0).toLower();
        // Bob starts a group call: his application has a call controller.
        ChatClient &member = members.size() == 1 ? phone(login, engine) : signIn(login);
        service.user(member.userId)["display_name"] = name.toStdString();
        service.people().connect(alice.userId, member.userId);
        members << &member;
    }
    ChatClient &bob = *members.at(1);
    ChatClient &carol = *members.at(2);
    const qint64 direct = conversation(QStringLiteral("direct"), {&alice, &bob});
    const qint64 other = conversation(QStringLiteral("direct"), {&alice, &carol});
    const qint64 group = conversation(QStringLiteral("group"), members, QStringLiteral("Climbing club"));
    // Two groups serve two shots: a call keeps running in this one for the banner, while the large
    // one stays free of a running call so that its header leads to the member chooser.
    const qint64 small = conversation(QStringLiteral("group"), {&alice, &bob, &carol}, QStringLiteral("Trio"));
    writeCallRecord(service, direct, alice.userId, QStringLiteral("completed"), 3725, false, {alice.userId, bob.userId});
    writeCallRecord(service, other, carol.userId, QStringLiteral("missed"), 0, true, {carol.userId});
    writeCallRecord(service, direct, bob.userId, QStringLiteral("declined"), 0, false, {bob.userId});
    writeCallRecord(service, group, bob.userId, QStringLiteral("completed"), 45, false, {bob.userId, carol.userId});
    writeCallRecord(service, small, alice.userId, QStringLiteral("completed"), 125, true, {alice.userId, bob.userId});
    // Alice's client takes in the conversations and records first. The two favourites set next
    // make the favourites part of the tab appear, which two shots wait for.
    runTask(alice.state->sync());
    runTask(alice.state->setFavorite(direct, true));
    runTask(alice.state->setFavorite(other, true));
    for (const ChatClient *member : members)
        if (member != &alice)
            runTask(member->state->sync());
    // A group call in the small group that Alice is not in.
    runTask(calls(bob).startGroupCall(small, QList<qint64>{carol.userId}, true));
    runTask(alice.state->sync());

    // show returns void because ASSERT_TRUE needs that. A failed assertion leaves just the
    // closure, so the loop has to ask HasFatalFailure() after each call.
    struct Shot {
        const char *name;
        std::function<void()> show;
    };
    const auto go = [&](const QString &path) {
        alice.root->router().go(path);
        QCoreApplication::processEvents();
    };
    const auto waitFor = [&](const char *key) {
        const QString wanted = QLatin1String(key);
        return waitUntil([&] { return alice.find(wanted) != nullptr; });
    };
    // The choice pill done unfolding, and done folding away.
    const auto pillOpen = [&] {
        return waitUntil([&] {
            // Looked up afresh at each poll, since the pill may not be there yet when the waiting
            // starts.
            auto *pill = alice.window->findChild<CallChoicePill *>();
            return pill && pill->progress() >= 1.0;
        });
    };
    const auto pillGone = [&] { return waitUntil([&] { return alice.window->findChild<CallChoicePill *>() == nullptr; }); };
    const std::vector<Shot> shots = {
        {"calls_tab", [&] { go(QStringLiteral("/calls")); ASSERT_TRUE(waitFor("calls-favorites")); }},
        {"new_call_sheet", [&] {
             go(QStringLiteral("/calls"));
             ASSERT_TRUE(waitFor("calls-new"));
             ASSERT_TRUE(click(alice, QStringLiteral("calls-new")));
             ASSERT_TRUE(waitFor("calls-pick-sheet"));
         }},
        {"call_kind_sheet", [&] {
             go(QStringLiteral("/calls"));
             ASSERT_TRUE(waitFor("calls-favorites"));
             // The key carries Bob's user id, although the favourite was set on the conversation.
             ASSERT_TRUE(click(alice, QStringLiteral("calls-favorite-%1").arg(bob.userId)));
             ASSERT_TRUE(waitFor("call-kind-sheet"));
         }},
        {"header_pill", [&] {
             go(QStringLiteral("/c/%1").arg(direct));
             ASSERT_TRUE(waitFor("chat-calls"));
             ASSERT_TRUE(click(alice, QStringLiteral("chat-calls")));
             ASSERT_TRUE(waitFor("call-video"));
             // The choices exist before the pill has its full height; a picture taken at once
             // could show it half open.
             ASSERT_TRUE(pillOpen());
         }},
        {"group_banner", [&] {
             go(QStringLiteral("/c/%1").arg(small));
             ASSERT_TRUE(waitFor("group-call-banner"));
         }},
        {"group_chooser", [&] {
             go(QStringLiteral("/c/%1").arg(group));
             ASSERT_TRUE(waitFor("chat-group-call"));
             ASSERT_TRUE(click(alice, QStringLiteral("chat-group-call")));
             ASSERT_TRUE(waitFor("call-voice"));
             ASSERT_TRUE(pillOpen());
             ASSERT_TRUE(click(alice, QStringLiteral("call-voice")));
             ASSERT_TRUE(waitFor("call-choose-page"));
             // The pill takes time to fold away after the choice, and could otherwise still be in
             // the picture.
             ASSERT_TRUE(pillGone());
             ASSERT_TRUE(click(alice, QStringLiteral("call-choose-%1").arg(bob.userId)));
             // The button that would start the call is waited for but not pressed, so the large
             // group stays without a call and the shot works again in the next round.
             ASSERT_TRUE(waitFor("call-choose-go"));
         }},
        {"call_settings", [&] {
             auto *page = new CallSettingsPage(*alice.state);
             page->setObjectName(QStringLiteral("call-settings-shot"));
             toolkit::OverlayHost::Options options;
             options.kind = toolkit::OverlayHost::Kind::page;
             // The coroutine can outlive this statement, but the closure object does not. What it
             // needs therefore comes in as parameters, which are copied into the coroutine's
             // frame, and not as captures. Detaching it lets the shot go on and wait for the page.
             alice.state->detach([](toolkit::OverlayHost *host, QWidget *page, toolkit::OverlayHost::Options options) -> QCoro::Task<> {
                 co_await host->show(page, options);
             }(toolkit::OverlayHost::of(alice.root), page, options), "shot: ");
             ASSERT_TRUE(waitFor("call-settings-shot"));
         }},
    };
    const auto closeOverlays = [&] {
        auto *host = toolkit::OverlayHost::of(alice.root);
        // Ends once depth() is 0, so it relies on dismissTop() lowering the depth before it
        // returns.
        while (host && host->depth() > 0)
            host->dismissTop();
        // Pills are not part of the host's depth and fold away over time, hence the separate
        // dismissal and the wait for them to go.
        for (auto *pill : alice.window->findChildren<CallChoicePill *>())
            pill->dismiss();
        ASSERT_TRUE(pillGone());
        QCoreApplication::processEvents();
    };

    QDir().mkpath(QStringLiteral("screenshots/call_entry"));
    // Four languages, two brightnesses, two widths and seven shots make 112 pictures.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const QSize size : {QSize(420, 800), QSize(1200, 800)}) {
                alice.openWindow(size);
                for (const Shot &shot : shots) {
                    shot.show();
                    if (HasFatalFailure())
                        return;
                    QCoreApplication::processEvents();
                    // The first arg() fills %1 to %3 and the second %4, giving for example
                    // "calls_tab_en_light_420.png".
                    const QString file = QStringLiteral("screenshots/call_entry/%1_%2_%3_%4.png")
                                             .arg(QLatin1String(shot.name), language,
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             .arg(size.width());
                    // A bad layout is noted and the run goes on to the next picture, whereas a
                    // shot that can't be reached ends the test.
                    EXPECT_TRUE(cleanLayout(alice.window.get(), file)) << file.toStdString();
                    closeOverlays();
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
    runTask(calls(bob).hangup());
}

// The tab without any call record.
TEST_F(CallEntryScreenshots, TheEmptyTab) {
    ChatClient &alice = phone(QStringLiteral("alice"), engine);
    QDir().mkpath(QStringLiteral("screenshots/call_entry"));
    for (const bool dark : {false, true}) {
        alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        alice.openWindow(QSize(420, 800));
        alice.root->router().go(QStringLiteral("/calls"));
        ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("calls-empty")) != nullptr; }));
        // Asked after the empty text has appeared; before that the tab might just not be built
        // yet.
        EXPECT_EQ(alice.find(QStringLiteral("calls-favorites")), nullptr);
        EXPECT_TRUE(cleanLayout(alice.window.get(), QStringLiteral("screenshots/call_entry/calls_empty_%1.png")
                                                        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }
}

} // namespace
