// The ways into calls in signed-in applications over one loopback service,
// with controllers on fake media links: the journal after real calls, the
// calls tab's rows and their way to the conversation, the header's call
// button with its choice pill, the group call banner and chooser, and the
// call settings page.
#include "call_phones.h"
#include "fake_peer_engine.h"
#include "call_routes.h"
#include "group_call_routes.h"
#include "people_store.h"

#include "calls/ui/call_button.h"
#include "calls/ui/call_journal.h"
#include "calls/ui/call_settings_page.h"
#include "calls/ui/group_call_entry.h"
#include "calls/ui/handsfree_draft.h"
#include "state/device_settings.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"

#include <QLineEdit>

namespace {

// Puts Alice, Bob and Carol on one service and lets them call each other, then reads the outcome
// where it shows: a client's call phase, the service's own calls, the journal or the widgets in a
// window. Names, connections and conversations are written into the service and reach the clients
// through the sync that closes SetUp. Results can arrive later over the event loop, so the tests
// wait for a condition before they check details. The ended page and the delayed save run on the
// fixture's clock and pass when a test advances it.
class CallEntryScreens : public CallPhones {
protected:
    void SetUp() override {
        CallPhones::SetUp();
        alice = &phone(QStringLiteral("alice"), engine);
        bob = &phone(QStringLiteral("bob"), engine);
        carol = &phone(QStringLiteral("carol"), engine);
        service.user(alice->userId)["display_name"] = "Alice Durand";
        service.user(bob->userId)["display_name"] = "Bob Martin";
        service.user(carol->userId)["display_name"] = "Carla Bianchi";
        service.people().connect(alice->userId, bob->userId);
        service.people().connect(alice->userId, carol->userId);
        direct = conversation(QStringLiteral("direct"), {alice, bob});
        group = conversation(QStringLiteral("group"), {alice, bob, carol}, QStringLiteral("Climbing club"));
        for (ChatClient *client : {alice, bob, carol})
            runTask(client->state->sync());
    }

    static bool in(const ChatClient &client, CallPhase phase) {
        return waitUntil([&] { return calls(client).phase == phase; });
    }
    // The call ended here, and its ended page went.
    bool settled(const ChatClient &client) {
        // Idle counts as well: in settled(*alice) && settled(*bob) the clock moved for Alice can
        // already have taken Bob past his ended page.
        if (!waitUntil([&] { return calls(client).phase == CallPhase::idle || calls(client).phase == CallPhase::ended; }))
            return false;
        // Moved after the call has ended, since the ended period has to have begun before the
        // clock can carry the client past it.
        clock.advance(CallService::endedTime);
        return waitUntil([&] { return calls(client).phase == CallPhase::idle; });
    }
    // The journal's outcome keys, newest first.
    static QStringList journalKeys(const ChatClient &client) {
        QStringList keys;
        for (const CallEntry &entry : callJournal(*client.state))
            keys << callOutcomeKey(entry);
        return keys;
    }

    FakePeerEngine engine;
    ChatClient *alice = nullptr;
    ChatClient *bob = nullptr;
    ChatClient *carol = nullptr;
    qint64 direct = 0;
    qint64 group = 0;
};

} // namespace

// Runs four calls in a row, so the expected lists read backwards: the group call is at index 0,
// the ring without answer at 1, the declined video call at 2 and the first, answered call at 3.
TEST_F(CallEntryScreens, TheJournalListsAnsweredDeclinedMissedAndGroupCallsNewestFirst) {
    // Answered, then ended by the caller.
    runTask(calls(*alice).startCall(direct, bob->userId, false));
    ASSERT_TRUE(in(*bob, CallPhase::incoming));
    runTask(calls(*bob).accept());
    // Waiting for accept() isn't taken as enough: the service itself must hold the call as active
    // before the hang-up, so that it counts as answered.
    ASSERT_TRUE(waitUntil([&] {
        const auto *call = service.calls().liveCallOf(alice->userId);
        return call && call->state == QLatin1String("active");
    }));
    runTask(calls(*alice).hangup());
    ASSERT_TRUE(settled(*alice) && settled(*bob));
    clock.advance(std::chrono::seconds(1));

    // Declined by the callee.
    runTask(calls(*alice).startCall(direct, bob->userId, true));
    ASSERT_TRUE(in(*bob, CallPhase::incoming));
    runTask(calls(*bob).hangup());
    ASSERT_TRUE(settled(*alice) && settled(*bob));
    clock.advance(std::chrono::seconds(1));

    // Rung until the service gives up.
    service.calls().ringTime = std::chrono::milliseconds(300);
    runTask(calls(*bob).startCall(direct, alice->userId, false));
    ASSERT_TRUE(in(*alice, CallPhase::incoming));
    // Waits for the service to drop the call after its shortened ringing; reset() then clears both
    // clients without going through the ended period.
    ASSERT_TRUE(waitUntil([&] { return service.calls().liveCallOf(bob->userId) == nullptr; }));
    calls(*alice).reset();
    calls(*bob).reset();
    clock.advance(std::chrono::seconds(1));

    // A group call of Alice and Bob that Carol let ring.
    runTask(calls(*alice).startGroupCall(group, std::nullopt, false));
    ASSERT_TRUE(in(*bob, CallPhase::incoming));
    runTask(calls(*bob).accept());
    // Both must be in the call before they hang up, so that it counts as one that was talked in.
    ASSERT_TRUE(waitUntil([&] { return service.groupCalls().runningIn(group)->participants.size() == 2; }));
    runTask(calls(*bob).hangup());
    runTask(calls(*alice).hangup());
    calls(*carol).reset();

    const auto journalOf = [](const ChatClient &client) { return journalKeys(client); };
    ASSERT_TRUE(waitUntil([&] { return journalOf(*alice).size() == 4; })) << journalOf(*alice).join(u',').toStdString();
    ASSERT_TRUE(waitUntil([&] { return journalOf(*bob).size() == 4; }));
    // Three of the four calls were in the direct conversation, so Carol has a record of just the
    // group call.
    ASSERT_TRUE(waitUntil([&] { return journalOf(*carol).size() == 1; }));
    // Newest first; the records' times are the service's.
    EXPECT_EQ(journalOf(*alice), (QStringList{QStringLiteral("calls_outgoing"), QStringLiteral("calls_missed"),
                                              QStringLiteral("calls_declined"), QStringLiteral("calls_outgoing")}));
    // The same four calls from Bob's side: he placed the third, so Alice's missed call is his call
    // without answer, and what was outgoing for her is incoming for him. The declined one has the
    // same key for both.
    EXPECT_EQ(journalOf(*bob), (QStringList{QStringLiteral("calls_incoming"), QStringLiteral("calls_no_answer"),
                                            QStringLiteral("calls_declined"), QStringLiteral("calls_incoming")}));
    // The group talked without Carol.
    const QList<CallEntry> carolJournal = callJournal(*carol->state);
    EXPECT_TRUE(carolJournal.at(0).missed());
    EXPECT_EQ(carolJournal.at(0).durationSeconds, 0);
    const QList<CallEntry> aliceJournal = callJournal(*alice->state);
    EXPECT_TRUE(aliceJournal.at(2).video);
    EXPECT_TRUE(aliceJournal.at(1).missed());

    // The calls tab shows a row per record; a tap opens the conversation at the call.
    alice->openWindow(QSize(900, 700));
    alice->root->router().go(QStringLiteral("/calls"));
    // A row is keyed by the id of the chat message that holds the record, and this one lies in the
    // direct conversation.
    const QString missedRow = QStringLiteral("call-%1").arg(aliceJournal.at(1).message.id);
    ASSERT_TRUE(waitUntil([&] { return alice->find(missedRow) != nullptr; }));
    for (const CallEntry &entry : aliceJournal)
        EXPECT_TRUE(alice->find(QStringLiteral("call-%1").arg(entry.message.id))) << entry.message.id;
    ASSERT_TRUE(click(*alice, missedRow));
    ASSERT_TRUE(waitUntil([&] { return alice->root->router().currentPath() == QStringLiteral("/c/%1").arg(direct); }));
}

TEST_F(CallEntryScreens, TheHeaderButtonUnfoldsVoiceAndVideoAndLeavingThePillStartsNothing) {
    alice->openWindow(QSize(900, 700));
    alice->root->router().go(QStringLiteral("/c/%1").arg(direct));
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("chat-calls")) != nullptr; }));
    QTest::qWait(300);
    ASSERT_TRUE(click(*alice, QStringLiteral("chat-calls")));
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-video")) != nullptr; }));
    auto *button = alice->find(QStringLiteral("chat-calls"));
    auto *voice = alice->find(QStringLiteral("call-voice"));
    // The voice choice lies exactly over the button.
    EXPECT_EQ(voice->mapTo(alice->window.get(), voice->rect().center()),
              button->mapTo(alice->window.get(), button->rect().center()));
    QTest::keyClick(voice, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-voice")) == nullptr; }));
    // Leaves time for a call started by mistake to show up before the phase is checked.
    QTest::qWait(100);
    EXPECT_EQ(calls(*alice).phase, CallPhase::idle);

    ASSERT_TRUE(click(*alice, QStringLiteral("chat-calls")));
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-video")) != nullptr; }));
    // Gives the pill time to unfold, so that the click meets the video choice at its final place.
    QTest::qWait(300);
    ASSERT_TRUE(click(*alice, QStringLiteral("call-video")));
    ASSERT_TRUE(in(*bob, CallPhase::incoming));
    EXPECT_TRUE(calls(*bob).call->video);
    runTask(calls(*alice).hangup());
}

TEST_F(CallEntryScreens, APillAnchorSmallerThanFortyFourStillGivesFortyFourAndReducedMotionOpensAtOnce) {
    // Both results fit the shorter edge of the anchor with a floor of 44: 20 is raised to 44, 50
    // stays.
    EXPECT_EQ(CallChoicePill::sideFor(QSize(30, 20)), 44);
    EXPECT_EQ(CallChoicePill::sideFor(QSize(60, 50)), 50);
    EXPECT_EQ(CallChoicePill::heightAt(44, 0), 44);
    // Unfolded, a pill of side 44 is two sides and 4 more in height: 2 × 44 + 4 = 92.
    EXPECT_EQ(CallChoicePill::heightAt(44, 1), 92);
    QWidget window;
    window.resize(400, 400);
    window.show();
    // Empty means nothing chosen yet, which a plain bool couldn't tell from voice (false).
    std::optional<bool> chosen;
    auto *pill = new CallChoicePill(&window, QRect(100, 100, 30, 20), QStringLiteral("Voice"), QStringLiteral("Video"),
                                    true, [&chosen](bool video) { chosen = video; });
    EXPECT_EQ(pill->progress(), 1.0);
    // Centring the closed square gives (44 - 30) / 2 = 7 to the left and (44 - 20) / 2 = 12
    // upwards; the extra height then grows downwards from that top edge.
    EXPECT_EQ(pill->pillRect(), QRect(100 - 7, 100 - 12, 44, 92));  // centred on the anchor
    QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("call-voice")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); }));
    EXPECT_FALSE(*chosen);
}

TEST_F(CallEntryScreens, ACallButtonWithoutActionsIsDisabledAndOneActionRunsAtOnce) {
    CallButton none({.tooltip = QStringLiteral("Call"), .glass = true});
    EXPECT_FALSE(none.control()->isEnabled());
    CallButton plain({.tooltip = QStringLiteral("Call")});
    EXPECT_FALSE(plain.control()->isEnabled());
    int videos = 0;
    QWidget window;
    // With a single action there's nothing to choose: the handler runs inside the click, which is
    // why the count is checked without waiting.
    auto *videoOnly = new CallButton({.video = [&videos] { ++videos; }, .tooltip = QStringLiteral("Call")}, &window);
    window.show();
    QTest::mouseClick(videoOnly->control(), Qt::LeftButton);
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(window.findChild<CallChoicePill *>(), nullptr);
}

TEST_F(CallEntryScreens, TheBannerShowsARunningGroupCallWithoutMeAndATapJoinsIt) {
    carol->openWindow(QSize(900, 700));
    carol->root->router().go(QStringLiteral("/c/%1").arg(group));
    ASSERT_TRUE(waitUntil([&] { return carol->find(QStringLiteral("chat-group-call")) != nullptr; }));
    EXPECT_EQ(carol->find(QStringLiteral("group-call-banner")), nullptr);
    // The list names just Bob, so Carol isn't called and learns of the call from the banner.
    runTask(calls(*alice).startGroupCall(group, QList<qint64>{bob->userId}, false));
    ASSERT_TRUE(waitUntil([&] { return carol->find(QStringLiteral("group-call-banner")) != nullptr; }));
    auto *bar = carol->find<QAbstractButton>(QStringLiteral("group-call-banner"));
    // The 1 is Alice alone; Bob is being called but hasn't joined.
    EXPECT_TRUE(bar->accessibleName().contains(QStringLiteral("1"))) << bar->accessibleName().toStdString();

    ASSERT_TRUE(click(*carol, QStringLiteral("group-call-banner")));
    ASSERT_TRUE(waitUntil([&] { return service.groupCalls().runningIn(group)->participants.contains(carol->userId); }));
    // Joined: the banner goes while I am in the call.
    ASSERT_TRUE(waitUntil([&] { return carol->find(QStringLiteral("group-call-banner")) == nullptr; }));
    runTask(calls(*carol).hangup());
    // Alice is still in the call, so it goes on without Carol and the banner comes back.
    ASSERT_TRUE(waitUntil([&] { return carol->find(QStringLiteral("group-call-banner")) != nullptr; }));
    runTask(calls(*alice).hangup());
    runTask(calls(*bob).hangup());
}

TEST_F(CallEntryScreens, TheCallSettingsPageSavesTheNumberAfterTypingAndFollowsTheDeviceFlags) {
    alice->openWindow(QSize(900, 900));
    auto *page = new CallSettingsPage(*alice->state, alice->window.get());
    page->setGeometry(alice->window->rect());
    page->show();
    QCoreApplication::processEvents();
    // Without relay support the relay switch cannot be turned on.
    auto *relay = alice->find<QAbstractButton>(QStringLiteral("call_relay"));
    ASSERT_TRUE(relay);
    EXPECT_FALSE(relay->isEnabled());
    auto *low = alice->find<QAbstractButton>(QStringLiteral("call_low_data"));
    ASSERT_TRUE(low);
    low->click();
    ASSERT_TRUE(waitUntil([&] { return alice->state->device().callLowData(); }));
    // Looks the switch up at each use, as the page may replace it when a setting changes.
    const auto hidden = [&] { return alice->find<QAbstractButton>(QStringLiteral("handsfree-hidden")); };
    ASSERT_TRUE(waitUntil([&] { return hidden() != nullptr; }));
    EXPECT_FALSE(hidden()->isEnabled());

    auto *field = alice->find<QLineEdit>(QStringLiteral("handsfree-phone"));
    ASSERT_TRUE(field);
    field->setFocus();
    QCoreApplication::processEvents();
    // Focus puts a plus sign into the empty field, so typing the digits alone gives an
    // international number.
    EXPECT_EQ(field->text(), QStringLiteral("+"));
    QTest::keyClicks(field, QStringLiteral("41791234567"));
    // Typing marks the save as due; it happens once saveDelay has passed on the clock. The number
    // is stored without spaces, while the field shows it in groups.
    EXPECT_TRUE(page->draft().saveDue());
    clock.advance(HandsfreeDraft::saveDelay);
    ASSERT_TRUE(waitUntil([&] { return alice->state->me()->handsfreePhone == QStringLiteral("+41791234567"); }));
    EXPECT_EQ(field->text(), QStringLiteral("+41 79 123 45 67"));
    ASSERT_TRUE(waitUntil([&] { return hidden() && hidden()->isEnabled(); }));
    delete page;
}

TEST_F(CallEntryScreens, AContactWhoBlocksMeHasADisabledCallButtonAndIsMissingFromThePicker) {
    writeCallRecord(service, direct, bob->userId, QStringLiteral("completed"), 30, false, {bob->userId, alice->userId});
    runTask(bob->state->blockUser(alice->userId));
    runTask(alice->state->sync());
    ASSERT_TRUE(waitUntil([&] { return alice->state->blockedMe(bob->userId) && callJournal(*alice->state).size() == 1; }));
    alice->openWindow(QSize(900, 700));
    alice->root->router().go(QStringLiteral("/calls"));
    const QString bobButton = QStringLiteral("call-%1").arg(bob->userId);
    const auto button = [&] {
        // Rows and call buttons both have names made of "call-" and a number, a message id in one
        // case and a user id in the other, so the two can coincide. The tooltip equal to the
        // accessible name picks out the call button.
        for (auto *control : alice->window->findChildren<QAbstractButton *>(bobButton))
            if (control->isVisible() && control->toolTip() == control->accessibleName())
                return control;
        // The cast gives both returns the same type, which the lambda's deduced return type needs.
        return static_cast<QAbstractButton *>(nullptr);
    };
    ASSERT_TRUE(waitUntil([&] { return button() != nullptr; }));
    EXPECT_FALSE(button()->isEnabled());

    ASSERT_TRUE(click(*alice, QStringLiteral("calls-new")));
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("calls-pick-sheet")) != nullptr; }));
    EXPECT_EQ(alice->find(QStringLiteral("calls-pick-%1").arg(bob->userId)), nullptr);
    // Carol's presence shows that the list is filled, so Bob's absence above means he was left
    // out.
    EXPECT_NE(alice->find(QStringLiteral("calls-pick-%1").arg(carol->userId)), nullptr);
}
