// The call views' own behaviour, over controllers mounted on fake media
// links: the thumbnail's drag and its place in a shrinking window, the path
// indicator's fold shared between calls, the invite card's free places, the
// camera choice of a ringing video call, the video button while the peer's
// capability is unknown, and the call clock.
#include "call_phones.h"
#include "fake_peer_engine.h"

#include "calls/ui/call_path_details.h"
#include "calls/ui/call_video_thumb.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>

namespace {

// Tests reach a call in two ways. Some place it through startCall or startGroupCall and end it
// with hangup(); others write the state into Alice's controller with running() and clear it with
// end(). Alice's window is the one opened and looked at.
class CallViews : public CallPhones {
protected:
    // The base set-up runs first, since the phones and the conversation are made with its helpers.
    // The window size matters to the tests: the thumbnail's expected positions are worked out from
    // 800 by 600.
    void SetUp() override {
        CallPhones::SetUp();
        alice = &phone(QStringLiteral("alice"), engine);
        bob = &phone(QStringLiteral("bob"), engine);
        direct = conversation(QStringLiteral("direct"), {alice, bob});
        openSettledWindow(*alice, QSize(800, 600));
    }

    // Puts Alice's controller into a running one-to-one call with Bob.
    void running(VideoState video = VideoState::none, std::optional<CallPath> path = std::nullopt) {
        // Writes the state directly, so Bob's phone takes no part. The start time comes from the
        // fixture's clock, which makes the elapsed time zero at first. The signal goes out last,
        // through show(), when the call, phase, path and video are all in place for the views to
        // read.
        CallService &controller = calls(*alice);
        CallInfo info;
        info.id = QStringLiteral("c1");
        info.conversationId = direct;
        info.peerId = bob->userId;
        info.outgoing = true;
        controller.call = info;
        controller.phase = CallPhase::active;
        controller.startedAt = clock.now();
        controller.path = path;
        controller.setVideo(video);
        show();
    }
    // The controller's fields are plain data, so a change to them reaches the views by this
    // signal. Running the event queue afterwards lets work queued in answer to it finish before
    // the next lookup.
    void show() {
        Q_EMIT calls(*alice).changed();
        QCoreApplication::processEvents();
    }
    // Minimised is cleared here because running() does not set it, and the next call would
    // otherwise start minimised. The peer's hello and the notice are left as they are; a test that
    // changes them must reset them itself.
    void end() {
        CallService &controller = calls(*alice);
        controller.phase = CallPhase::idle;
        controller.call.reset();
        controller.minimized = false;
        controller.setVideo(VideoState::none);
        show();
    }
    FakePeerEngine engine;
    ChatClient *alice = nullptr;
    ChatClient *bob = nullptr;
    qint64 direct = 0;
};

TEST_F(CallViews, TheThumbnailStartsBottomRightFollowsADragStaysInsideAndATapExpands) {
    // Bob's video call, answered with the camera: the call is video from the start.
    runTask(calls(*bob).startCall(direct, alice->userId, true));
    // Answering and minimising take effect through events, so each step waits for the widget that
    // the next one needs.
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-answer")) != nullptr; }));
    ASSERT_TRUE(click(*alice, QStringLiteral("call-answer")));
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-minimize")) != nullptr; }));
    ASSERT_EQ(calls(*alice).video(), VideoState::on);
    ASSERT_TRUE(click(*alice, QStringLiteral("call-minimize")));
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-thumb")) != nullptr; }));
    // A QPointer turns null when its widget is deleted, so the check after the resize can tell a
    // thumbnail made anew from one that was moved.
    QPointer<CallVideoThumb> thumb = alice->find<CallVideoThumb>(QStringLiteral("call-thumb"));
    EXPECT_EQ(alice->find(QStringLiteral("call-bar")), nullptr) << "a video call minimises into the thumbnail";
    EXPECT_EQ(alice->find(QStringLiteral("call-page")), nullptr);
    // The thumbnail is 240 by 160 and starts 24 from the right and bottom edges: 800 - 240 - 24 is
    // 536, and 600 - 160 - 24 is 416.
    EXPECT_EQ(thumb->geometry().topLeft(), QPoint(800 - 240 - 24, 600 - 160 - 24));
    EXPECT_EQ(thumb->accessibleName(), u"On a video call with bob");

    // The drag moves it from (536, 416) to (236, 216). Its release must not count as the tap that
    // expands the call, which is why minimised is checked before the position.
    drag(thumb, QPoint(-300, -200));
    EXPECT_TRUE(calls(*alice).minimized) << "a drag is no tap";
    EXPECT_EQ(thumb->geometry().topLeft(), QPoint(536 - 300, 416 - 200));
    // Dragged past the corner, it stops at the window's edge.
    drag(thumb, QPoint(-400, -400));
    // From (236, 216) the drag would lead to (-164, -184), and both axes are held at 0. The margin
    // of 24 belongs to the starting place, not to the limits of a drag.
    EXPECT_EQ(thumb->geometry().topLeft(), QPoint(0, 0));
    // It first goes to the far corner, so that the smaller window must move it. At 500 by 400 the
    // furthest place still inside is (260, 240).
    drag(thumb, QPoint(700, 500));
    alice->resize(QSize(500, 400));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->geometry().topLeft(), QPoint(500 - 240, 400 - 160)) << "a shrinking window pulls it back inside";

    // Press and release at one point make a tap, which restores the full view. The controller's
    // flag changes at once; the thumbnail's removal is checked after the events have run.
    QTest::mouseClick(thumb, Qt::LeftButton, {}, thumb->rect().center());
    EXPECT_FALSE(calls(*alice).minimized);
    QCoreApplication::processEvents();
    EXPECT_EQ(alice->find(QStringLiteral("call-thumb")), nullptr);
    runTask(calls(*alice).hangup());
}

TEST_F(CallViews, TheUnfoldedPathStaysUnfoldedForTheNextCallAndASlowPathCannotFold) {
    running(VideoState::none, CallPath{CallPathKind::relay, QStringLiteral("tcp"), 120});
    auto *path = alice->find<CallPathDetails>(QStringLiteral("call-path"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->accessibleName(), u"Connection details");
    EXPECT_EQ(path->accessibleDescription(), u"Via a relay · TCP · 120 ms");
    // The fold is a static value that outlives a call and also a test in the same process. The
    // test therefore reads it first and asks for a change, instead of assuming that it starts
    // folded.
    const bool before = CallPathDetails::unfolded();
    QTest::mouseClick(path, Qt::LeftButton);
    EXPECT_NE(CallPathDetails::unfolded(), before);
    const bool unfolded = CallPathDetails::unfolded();
    end();

    // 301 ms is the first slow value. The previous call's page has gone with end(), so the
    // indicator has to be looked up again.
    running(VideoState::none, CallPath{CallPathKind::direct, QStringLiteral("udp"), 301});
    path = alice->find<CallPathDetails>(QStringLiteral("call-path"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(CallPathDetails::unfolded(), unfolded) << "the fold holds from one call to the next";
    EXPECT_TRUE(path->showsPill());
    // The click must leave the shared fold alone as well as the pill; otherwise a press on a slow
    // path would change how the next call's path appears.
    QTest::mouseClick(path, Qt::LeftButton);
    EXPECT_EQ(CallPathDetails::unfolded(), unfolded) << "a slow path keeps its pill";
    EXPECT_TRUE(path->showsPill());
}

TEST_F(CallViews, ANewPathMeasureChangesItsIndicatorAndLeavesThePageAndItsFocusAlone) {
    running(VideoState::none, CallPath{CallPathKind::relay, QStringLiteral("tcp"), 120});
    // Guarded pointers show whether the old widgets survive. Comparing them with a fresh lookup
    // further down also rules out a second set made beside them.
    QPointer<CallPathDetails> indicator = alice->find<CallPathDetails>(QStringLiteral("call-path"));
    QPointer<QWidget> mute = alice->find(QStringLiteral("call-mute"));
    ASSERT_TRUE(indicator && mute);
    // Focus is put on a button away from the indicator, because a rebuilt page would lose it, and
    // with it the place of someone using the keyboard.
    mute->setFocus(Qt::TabFocusReason);
    // The measure is changed in place and announced by pathChanged, not by changed, so this
    // follows the narrower of the two signals.
    calls(*alice).path->rttMs = 140;
    Q_EMIT calls(*alice).pathChanged();
    QCoreApplication::processEvents();
    ASSERT_TRUE(indicator && mute);
    EXPECT_EQ(alice->find(QStringLiteral("call-path")), indicator.data()) << "the page was not made anew";
    EXPECT_EQ(alice->find(QStringLiteral("call-mute")), mute.data());
    EXPECT_EQ(QApplication::focusWidget(), mute.data());
    EXPECT_EQ(indicator->accessibleDescription(), u"Via a relay · TCP · 140 ms");
}

TEST_F(CallViews, TheInviteCardRingsTheChosenMembersAndAFullCallOffersNoInvitation) {
    ChatClient &carol = signIn(QStringLiteral("carol"));
    ChatClient &dan = signIn(QStringLiteral("dan"));
    const qint64 group = conversation(QStringLiteral("group"), {alice, bob, &carol, &dan}, QStringLiteral("Club"));
    // Alice starts the group call ringing Bob alone.
    const QList<qint64> ringing{bob->userId};
    runTask(calls(*alice).startGroupCall(group, ringing, false));
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-group-add")) != nullptr; }));
    ASSERT_NE(alice->find(QStringLiteral("call-participant-%1").arg(alice->userId)), nullptr);
    EXPECT_EQ(alice->find(QStringLiteral("call-participant-%1").arg(bob->userId)), nullptr) << "ringing, not in it";

    ASSERT_TRUE(click(*alice, QStringLiteral("call-group-add")));
    QCoreApplication::processEvents();
    // Looks the box up by user id on each call, so no pointer is kept across the events that run
    // between ticks.
    const auto box = [&](const ChatClient &who) {
        return alice->find<QCheckBox>(QStringLiteral("call-invite-%1").arg(who.userId));
    };
    ASSERT_NE(box(carol), nullptr);
    // Bob is ringing but has not joined, so he can still be chosen; the card leaves out those in
    // the call, not those being rung.
    ASSERT_NE(box(*bob), nullptr);
    EXPECT_EQ(alice->find(QStringLiteral("call-invite-%1").arg(alice->userId)), nullptr) << "never me";
    EXPECT_EQ(alice->find(QStringLiteral("call-group-ring")), nullptr) << "nobody chosen yet";
    // Ticked where a person ticks: on the box.
    const auto tick = [&](const ChatClient &who) {
        QCheckBox *row = box(who);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
        QCoreApplication::processEvents();
    };
    // Dan is ticked before Carol although she signed in first and precedes him in the group's
    // list, so the request's order shows whether the ticking order was kept.
    tick(dan);
    tick(carol);
    EXPECT_TRUE(box(carol)->isChecked());
    EXPECT_TRUE(box(dan)->isChecked());
    // Clears what the service has recorded so far, so that the first request found for the invite
    // path comes from the click below.
    service.clearRequests();
    ASSERT_TRUE(click(*alice, QStringLiteral("call-group-ring")));
    QCoreApplication::processEvents();
    EXPECT_EQ(alice->find(QStringLiteral("call-invite-card")), nullptr);
    const QString path = QStringLiteral("/api/group-calls/%1/invite").arg(calls(*alice).call->id);
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo(path).empty(); }));
    // Both sides are parsed before they are compared, so spacing in the body does not matter,
    // while the order of the array still does.
    EXPECT_EQ(Json::parse(service.requestsTo(path).front().body.toStdString())["user_ids"],
              Json::parse(QStringLiteral("[%1,%2]").arg(dan.userId).arg(carol.userId).toStdString()))
        << "in the order of ticking";

    // At the limit the add button is unavailable, as a screen reader tells it, and inert.
    calls(*alice).call->max = calls(*alice).call->participants.size();
    // With the maximum set to the present number of participants no place is free, and the signal
    // makes the views read the new limit.
    Q_EMIT calls(*alice).changed();
    QCoreApplication::processEvents();
    auto *add = alice->find<QAbstractButton>(QStringLiteral("call-group-add"));
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(add)->state().disabled);
    QTest::mouseClick(add, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(alice->find(QStringLiteral("call-invite-card")), nullptr);
    runTask(calls(*alice).hangup());
}

TEST_F(CallViews, ARingingVideoCallAnsweredWithTheCameraChoiceKeepsTheCameraOff) {
    runTask(calls(*bob).startCall(direct, alice->userId, true));
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-camera-choice")) != nullptr; }));
    // A ringing call offers no way to minimise it, in line with the back request being consumed in
    // that phase.
    EXPECT_EQ(alice->find(QStringLiteral("call-minimize")), nullptr);
    auto *choice = alice->find<QAbstractButton>(QStringLiteral("call-camera-choice"));
    // The choice is made before answering, because the answer is what reads it. Bob's call is a
    // video call, so the camera stays off through this choice and not for want of video.
    QTest::mouseClick(choice, Qt::LeftButton);
    EXPECT_TRUE(choice->isChecked());
    ASSERT_TRUE(click(*alice, QStringLiteral("call-answer")));
    ASSERT_TRUE(waitUntil([&] { return calls(*alice).phase != CallPhase::incoming; }));
    EXPECT_FALSE(calls(*alice).camera);
    runTask(calls(*alice).hangup());
}

TEST_F(CallViews, TheVideoButtonTakesNoPressUntilThePeersCapabilityIsKnown) {
    // A screen reader's press clicks 100 ms after it holds the button down. A
    // dimmed button that took a press just before the peer's hello came in
    // would drop its click, and the confirm card would never open: it takes
    // none, and tells the reader it is unavailable. A mouse click does nothing either.
    struct Case {
        const char *name;
        std::optional<bool> peerHello;
        bool available;
        bool opensCard;
        std::optional<QString> notice;
    };
    // The hello has three states: absent means not yet known, false means known to lack video,
    // true means capable. With false the button is still available, but a press gives a notice in
    // place of the confirm card.
    const Case cases[] = {
        {"capability unknown", std::nullopt, false, false, std::nullopt},
        {"an older application", false, true, false, QStringLiteral("call_video_old")},
        {"video capable", true, true, true, std::nullopt},
    };
    for (const Case &each : cases) {
        running();
        CallService &controller = calls(*alice);
        controller.peerHello = each.peerHello;
        show();
        auto *button = alice->find<QAbstractButton>(QStringLiteral("call-video"));
        ASSERT_NE(button, nullptr) << each.name;
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(button);
        EXPECT_EQ(!reader->state().disabled, each.available) << each.name;
        // The accessible press returns while the button is still held down, so isDown is read
        // straight after it, before events run and release the button.
        reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(button->isDown(), each.available) << each.name << ": a press is held only where it clicks";
        // The mouse is tried just where the button is unavailable; on an available one it would
        // add a second click to the press still under way.
        if (!each.available)
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // 300 ms is well past the 100 ms that the press is held, so its click has arrived before
        // the card and the notice are checked.
        runEventsFor(std::chrono::milliseconds(300));
        EXPECT_EQ(alice->find(QStringLiteral("call-video-switch")) != nullptr, each.opensCard) << each.name;
        EXPECT_EQ(controller.notice, each.notice) << each.name;
        // Neither end() nor running() clears the notice, and the next case expects none.
        controller.notice.reset();
        end();
    }
}

// The time moves by advancing the fixture's clock, with no real waiting, and running() took its
// start from the same clock. After 65 s the line reads 01:05; an hour more makes 3665 s, which
// adds the hours and gives 1:01:05.
TEST_F(CallViews, TheCallClockCountsOnTheClock) {
    running();
    ASSERT_EQ(status(*alice), u"00:00");
    clock.advance(std::chrono::seconds(65));
    QCoreApplication::processEvents();
    EXPECT_EQ(status(*alice), u"01:05");
    clock.advance(std::chrono::hours(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(status(*alice), u"1:01:05");
}

} // namespace
