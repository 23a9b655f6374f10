// The call views of two real applications placing, answering, muting,
// minimising and ending a call over real media links (GStreamer test
// sources) through the loopback service, driven by their control keys.
#include "call_phones.h"

#include "calls/ui/call_page.h"
#include "gst_peer_session.h"
#include "platform/desktop_service.h"
#include "toolkit/overlay_host.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

using namespace std::chrono_literals;

namespace {

const QString testTone = QStringLiteral("audiotestsrc is-live=true wave=sine");
// Ten pictures a second: enough for the pages, a third of the encoding.
const QString testPattern = QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=10/1");

// The plug-in's engine, with generated sound and pictures in place of the
// system's default devices.
class TestSourceEngine final : public PeerEngine {
public:
    std::unique_ptr<PeerSession> createSession(const PeerConfig &config, PeerSessionEvents events) override {
        return _engine.createSession(config, std::move(events));
    }
    QFuture<QList<MediaDevice>> devices() override { return _engine.devices(); }
    std::shared_ptr<CameraCapture> openCamera(const QString &) override { return _engine.openCamera(testPattern); }
    std::shared_ptr<MicrophoneCapture> openMicrophone(const QString &) override {
        return _engine.openMicrophone(testTone);
    }

private:
    GstPeerEngine _engine{QList<MediaDevice>{{QStringLiteral("audioinput"), testTone, QStringLiteral("Tone")},
                                             {QStringLiteral("videoinput"), testPattern, QStringLiteral("Pattern")}}};
};

constexpr auto linkLimit = std::chrono::seconds(30);

class CallOverlayTest : public CallPhones {
protected:
    // Alice and Bob in a direct conversation, each in a window.
    void SetUp() override {
        CallPhones::SetUp();
        alice = &phone(QStringLiteral("alice"), engine);
        bob = &phone(QStringLiteral("bob"), engine);
        conversationId = conversation(QStringLiteral("direct"), {alice, bob});
        alice->openWindow(QSize(420, 800));
        bob->openWindow(QSize(420, 800));
    }

    // Alice calls Bob, as the call button would; his page rings.
    void ring(bool video = false) {
        runTask(calls(*alice).startCall(conversationId, bob->userId, video));
        ASSERT_TRUE(waitUntil([&] { return bob->find(QStringLiteral("call-answer")) != nullptr; }, linkLimit));
    }

    bool both(CallPhase phase) {
        return waitUntil([&] { return calls(*alice).phase == phase && calls(*bob).phase == phase; }, linkLimit);
    }

    TestSourceEngine engine;
    ChatClient *alice = nullptr;
    ChatClient *bob = nullptr;
    qint64 conversationId = 0;
};

TEST_F(CallOverlayTest, ACallRingsIsAnsweredMutedMinimisedAndHungUpThroughItsControls) {
    ring();
    EXPECT_EQ(status(*bob), u"Incoming voice call");
    EXPECT_EQ(status(*alice), u"Calling…");
    // Ringing: answer and decline only, no way to minimise.
    EXPECT_EQ(bob->find(QStringLiteral("call-minimize")), nullptr);
    EXPECT_NE(bob->find(QStringLiteral("call-decline")), nullptr);
    EXPECT_EQ(bob->find(QStringLiteral("call-mute")), nullptr);
    EXPECT_NE(alice->find(QStringLiteral("call-minimize")), nullptr);

    ASSERT_TRUE(click(*bob, QStringLiteral("call-answer")));
    ASSERT_TRUE(both(CallPhase::active));
    // The call clock replaces the status once media flows.
    ASSERT_TRUE(waitUntil([&] { return status(*bob).contains(u':') && status(*alice).contains(u':'); }));
    EXPECT_TRUE(status(*bob).startsWith(u"00:")) << status(*bob).toStdString();

    ASSERT_TRUE(click(*bob, QStringLiteral("call-mute")));
    EXPECT_TRUE(calls(*bob).muted);
    ASSERT_TRUE(waitUntil([&] {
        auto *mute = bob->find<QAbstractButton>(QStringLiteral("call-mute"));
        return mute && mute->accessibleName() == u"Unmute";
    }));

    // The back key minimises a running call into the bar; the bar brings it back.
    QTest::keyClick(alice->window.get(), Qt::Key_Escape);
    EXPECT_TRUE(calls(*alice).minimized);
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-bar")) != nullptr; }));
    EXPECT_EQ(alice->find(QStringLiteral("call-page")), nullptr);
    EXPECT_TRUE(alice->find(QStringLiteral("call-bar"))->accessibleName().contains(u"bob"));
    ASSERT_TRUE(click(*alice, QStringLiteral("call-bar")));
    EXPECT_FALSE(calls(*alice).minimized);
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-page")) != nullptr; }));

    ASSERT_TRUE(click(*bob, QStringLiteral("call-hangup")));
    ASSERT_TRUE(both(CallPhase::ended));
    // The ended period keeps the page with its text and no controls.
    ASSERT_TRUE(waitUntil([&] { return status(*alice) == u"Call ended" && status(*bob) == u"Call ended"; }))
        << status(*alice).toStdString() << " / " << status(*bob).toStdString();
    EXPECT_EQ(bob->find(QStringLiteral("call-hangup")), nullptr);
    clock.advance(CallService::endedTime);
    ASSERT_TRUE(both(CallPhase::idle));
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-page")) == nullptr; }));
    EXPECT_EQ(bob->find(QStringLiteral("call-page")), nullptr);
}

TEST_F(CallOverlayTest, AButtonHeldWhileTheCallChangesKeepsItsClick) {
    ring();
    ASSERT_TRUE(click(*bob, QStringLiteral("call-answer")));
    ASSERT_TRUE(both(CallPhase::active));
    // A screen reader's press holds the button down for 100 ms before it clicks;
    // the call changes meanwhile, as its measures and events come in.
    auto *mute = bob->find<QAbstractButton>(QStringLiteral("call-mute"));
    ASSERT_NE(mute, nullptr);
    mute->animateClick();
    Q_EMIT calls(*bob).changed();
    EXPECT_TRUE(waitUntil([&] { return calls(*bob).muted; }, 2s));
    EXPECT_TRUE(waitUntil([&] { return bob->find(QStringLiteral("call-mute")) != mute; }, 2s))
        << "the page is made anew once it is let go";
    runTask(calls(*bob).hangup());
}

TEST_F(CallOverlayTest, DecliningEndsTheCallerSideWithItsOwnText) {
    ring();
    ASSERT_TRUE(click(*bob, QStringLiteral("call-decline")));
    ASSERT_TRUE(both(CallPhase::ended));
    // Both pages show the end once they redrew.
    EXPECT_TRUE(waitUntil([&] { return status(*alice) == u"Voice call declined"; })) << status(*alice).toStdString();
    EXPECT_TRUE(waitUntil([&] { return status(*bob) == u"Voice call declined"; })) << status(*bob).toStdString();
}

TEST_F(CallOverlayTest, AnsweringFromTheNotificationRunsTheCallOnThePage) {
    ring();
    // The notification's answer action, as the desktop hands it to the root
    // view of the window opened last (Bob's).
    auto &desktop = DesktopService::instance();
    ASSERT_TRUE(desktop.answerCall);
    desktop.answerCall(calls(*bob).call->id);
    ASSERT_TRUE(both(CallPhase::active));
    ASSERT_TRUE(waitUntil([&] { return bob->find(QStringLiteral("call-hangup")) != nullptr; }));
    EXPECT_EQ(bob->find(QStringLiteral("call-answer")), nullptr);
    ASSERT_TRUE(click(*alice, QStringLiteral("call-hangup")));
    ASSERT_TRUE(both(CallPhase::ended));
}

TEST_F(CallOverlayTest, ACallRingsAndIsAnsweredAboveTheAppLockGate) {
    AppState &state = *bob->state;
    runTask(state.setAppLock(true));
    state.onPause();
    state.onResume();
    ASSERT_TRUE(state.appLocked());
    ASSERT_TRUE(waitUntil([&] { return bob->find(QStringLiteral("appLockGate")) != nullptr; }));
    ring();
    QWidget *page = bob->find(QStringLiteral("call-page"));
    ASSERT_NE(page, nullptr);
    QWidget *there = bob->window->childAt(bob->window->rect().center());
    ASSERT_NE(there, nullptr);
    EXPECT_TRUE(there == page || page->isAncestorOf(there)) << there->objectName().toStdString();
    ASSERT_TRUE(click(*bob, QStringLiteral("call-answer")));
    ASSERT_TRUE(both(CallPhase::active));
    // The call goes on above the gate, which stays locked.
    EXPECT_TRUE(state.appLocked());
    ASSERT_TRUE(click(*bob, QStringLiteral("call-hangup")));
    ASSERT_TRUE(both(CallPhase::ended));
}

TEST_F(CallOverlayTest, TheRingingPageCoversDialogsTakesTheKeyboardAndKeepsTheBackKey) {
    // A dialog is open and a field of the application has the keyboard.
    auto *field = new QLineEdit(bob->root);
    field->show();
    field->setFocus();
    auto *host = toolkit::OverlayHost::of(bob->root);
    auto *dialogText = new QLabel(QStringLiteral("A dialog"));
    auto dialog = host->show(dialogText, {});
    QCoreApplication::processEvents();
    ring();
    QWidget *page = bob->find(QStringLiteral("call-page"));
    ASSERT_NE(page, nullptr);
    // The page lies above the dialog: the middle of the window is the page's.
    const QPoint middle = bob->window->rect().center();
    QWidget *there = bob->window->childAt(middle);
    ASSERT_NE(there, nullptr);
    EXPECT_TRUE(there == page || page->isAncestorOf(there)) << there->objectName().toStdString();
    // The window's keyboard focus (whether or not the window is active now).
    EXPECT_NE(bob->window->focusWidget(), field);
    // The keyboard stays on the call page; the dialog does not pull it back.
    // (A redraw of the page hands the focus on to the new control of that key.)
    bob->find(QStringLiteral("call-answer"))->setFocus();
    QCoreApplication::processEvents();
    QWidget *focused = bob->window->focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), u"call-answer");
    // The back key while ringing changes nothing, and the dialog stays open.
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_EQ(calls(*bob).phase, CallPhase::incoming);
    EXPECT_FALSE(calls(*bob).minimized);
    EXPECT_EQ(host->depth(), 1);
    runTask(calls(*alice).hangup());
    clock.advance(CallService::endedTime);
    ASSERT_TRUE(waitUntil([&] { return calls(*bob).phase == CallPhase::idle; }, linkLimit));
    // Without a call the back key reaches the dialog again.
    QTest::keyClick(bob->window.get(), Qt::Key_Escape);
    EXPECT_EQ(host->depth(), 0);
}

} // namespace
