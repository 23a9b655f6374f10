// The video pages of real calls: two applications over real media links
// whose cameras are generated pictures of one colour each (Alice red, Bob
// blue), so that a grab of either window tells whose picture is where.
#include "call_phones.h"
#include "layout_check.h"
#include "pattern_source_engine.h"

#include "calls/ui/call_video_layout.h"
#include "calls/ui/call_path_details.h"
#include "calls/ui/call_video_page.h"
#include "calls/video_renderer.h"

#include <QDir>

#include <functional>

using namespace std::chrono_literals;

namespace call_video_pages_test {

constexpr auto videoLinkLimit = 30s;
const QColor patternRed(255, 0, 0);
const QColor patternBlue(0, 0, 255);

// Whether a colour is the pattern's colour after encoding and decoding.
bool looksLike(QColor seen, QColor sent) {
    return std::abs(seen.red() - sent.red()) < 70 && std::abs(seen.green() - sent.green()) < 70 &&
           std::abs(seen.blue() - sent.blue()) < 70;
}

class CallVideoPages : public CallPhones {
protected:
    void SetUp() override {
        CallPhones::SetUp();
        alice = &phone(QStringLiteral("alice"), aliceCamera);
        bob = &phone(QStringLiteral("bob"), bobCamera);
        alice->openWindow(QSize(800, 600));
        bob->openWindow(QSize(800, 600));
    }

    // Alice places a video call that Bob answers with his camera; both see
    // each other's picture.
    void videoCall() {
        const qint64 direct = conversation(QStringLiteral("direct"), {alice, bob});
        runTask(calls(*alice).startCall(direct, bob->userId, true));
        ASSERT_TRUE(waitUntil([&] { return bob->find(QStringLiteral("call-answer")) != nullptr; }, videoLinkLimit));
        ASSERT_TRUE(click(*bob, QStringLiteral("call-answer")));
        ASSERT_TRUE(waitUntil([&] { return seen(*alice, pageCentre(), patternBlue) && seen(*bob, pageCentre(), patternRed); }, videoLinkLimit));
    }

    static QPoint pageCentre() { return {400, 300}; }

    // Lets time pass on the clock a second at a time, each second once both
    // ends have shown a new picture of the other: the pictures keep coming
    // while the clock runs, where one leap would look like a stalled picture.
    void passTime(std::chrono::seconds time) {
        for (auto passed = 0s; passed < time; passed += 1s) {
            const qint64 aliceSaw = framesShown(*alice);
            const qint64 bobSaw = framesShown(*bob);
            clock.advance(1s);
            EXPECT_TRUE(waitUntil([&] { return newPicture(*alice, aliceSaw) && newPicture(*bob, bobSaw); }, 5s))
                << "no picture came in";
        }
    }

    // How many pictures of the peer the client has shown, -1 while it shows none.
    static qint64 framesShown(const ChatClient &client) {
        const VideoRenderer *view = calls(client).remoteView();
        return view ? view->framesShown() : -1;
    }
    // A picture shown since `saw`, or none expected.
    static bool newPicture(const ChatClient &client, qint64 saw) {
        const qint64 now = framesShown(client);
        return now < 0 || now > saw;
    }

    // The colour at a point of the client's window as drawn now: only that
    // point is drawn, where a grab of the whole window would paint every
    // picture of the call again each time a wait asks.
    static QColor colourAt(const ChatClient &client, QPoint at) {
        const QImage point = client.window->grab(QRect(at, QSize(1, 1))).toImage();
        return point.isNull() ? QColor() : point.pixelColor(0, 0);
    }
    static bool seen(const ChatClient &client, QPoint at, QColor sent) { return looksLike(colourAt(client, at), sent); }

    static QWidget *preview(const ChatClient &client) { return client.find(QStringLiteral("call-preview")); }
    static QPoint previewCentre(const ChatClient &client) {
        QWidget *shown = preview(client);
        return shown ? shown->mapTo(client.window.get(), shown->rect().center()) : QPoint();
    }
    static CallVideoPage *page(const ChatClient &client) {
        return client.find<CallVideoPage>(QStringLiteral("call-video-page"));
    }

    PatternSourceEngine aliceCamera{QStringLiteral("red")};
    PatternSourceEngine bobCamera{QStringLiteral("blue")};
    ChatClient *alice = nullptr;
    ChatClient *bob = nullptr;
};

TEST_F(CallVideoPages, EachEndShowsThePeerLargeAndItsOwnCameraInThePreview) {
    videoCall();
    EXPECT_NE(page(*alice), nullptr);
    EXPECT_EQ(alice->find(QStringLiteral("call-page")), nullptr) << "the video page stands alone";
    EXPECT_TRUE(waitUntil([&] { return seen(*alice, previewCentre(*alice), patternRed); }));
    EXPECT_TRUE(waitUntil([&] { return seen(*bob, previewCentre(*bob), patternBlue); }));
    EXPECT_EQ(preview(*alice)->accessibleName(), u"Swap views");

    // Minimised, the thumbnail shows Bob's picture in place of his avatar.
    ASSERT_TRUE(click(*alice, QStringLiteral("call-minimize")));
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-thumb")) != nullptr; }));
    QWidget *thumb = alice->find(QStringLiteral("call-thumb"));
    const QPoint thumbCentre = thumb->mapTo(alice->window.get(), QPoint(thumb->width() / 2, 40));
    EXPECT_TRUE(waitUntil([&] { return seen(*alice, thumbCentre, patternBlue); }));
    runTask(calls(*alice).hangup());
}

TEST_F(CallVideoPages, TheBarsHideEightSecondsAfterTheLastUseAndAClickBringsThemBack) {
    videoCall();
    CallVideoPage *shown = page(*alice);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->controlsVisible());
    passTime(7s);
    ASSERT_TRUE(click(*alice, QStringLiteral("call-mute")));
    EXPECT_TRUE(calls(*alice).muted);
    passTime(7s);
    EXPECT_TRUE(shown->controlsVisible()) << "the mute button restarted the timer";
    passTime(1s);
    EXPECT_FALSE(shown->controlsVisible());
    EXPECT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-mute")) == nullptr; }))
        << "hidden bars take no clicks and no focus";
    const QPoint bottomRight = videoPreviewPlace(PreviewCorner::bottomRight, QSize(800, 600), false);
    EXPECT_TRUE(waitUntil([&] { return preview(*alice)->pos() == bottomRight; })) << "the preview follows the bars down";

    // A key brings them back, even on the focused preview, which it does not swap.
    QWidget *small = preview(*alice);
    small->setFocus();
    QTest::keyClick(small, Qt::Key_Space);
    EXPECT_TRUE(shown->controlsVisible());
    EXPECT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-mute")) != nullptr; }));
    EXPECT_TRUE(seen(*alice, pageCentre(), patternBlue));

    // So does a click on the picture.
    passTime(8s);
    ASSERT_FALSE(shown->controlsVisible());
    QTest::mouseClick(shown, Qt::LeftButton, {}, pageCentre());
    EXPECT_TRUE(shown->controlsVisible());
    EXPECT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-mute")) != nullptr; }));

    // A tap on the preview swaps the pictures: Alice's own camera fills the page.
    ASSERT_TRUE(click(*alice, QStringLiteral("call-preview")));
    EXPECT_TRUE(waitUntil([&] { return seen(*alice, pageCentre(), patternRed) && seen(*alice, previewCentre(*alice), patternBlue); }));
    runTask(calls(*alice).hangup());
}

TEST_F(CallVideoPages, ADroppedPreviewSettlesInTheCornerOfItsCentre) {
    videoCall();
    const QSize window(800, 600);
    // Where each drag lets go of the preview's centre, and the corner it then glides to.
    struct Drop {
        const char *name;
        QPoint centre;
        PreviewCorner corner;
    };
    const Drop drops[] = {
        {"a short move stays", {640, 400}, PreviewCorner::bottomRight},
        {"just left of the centre line", {398, 400}, PreviewCorner::bottomLeft},
        {"up and to the right", {600, 100}, PreviewCorner::topRight},
        {"partly out past the top-left edge", {-50, -40}, PreviewCorner::topLeft},
        {"just below the middle", {300, 300}, PreviewCorner::bottomLeft},
        {"out past the bottom-right edge", {900, 700}, PreviewCorner::bottomRight},
    };
    for (const Drop &drop : drops) {
        QWidget *shown = preview(*alice);
        ASSERT_NE(shown, nullptr);
        drag(shown, drop.centre - shown->geometry().center());
        // The bars stay visible: the corners keep clear of them.
        const QPoint expected = videoPreviewPlace(drop.corner, window, true);
        EXPECT_TRUE(waitUntil([&] { return shown->pos() == expected; }, 2s))
            << drop.name << ": at " << shown->pos().x() << "," << shown->pos().y();
    }
    EXPECT_TRUE(seen(*alice, pageCentre(), patternBlue)) << "a drag is no tap: the pictures were not swapped";
    runTask(calls(*alice).hangup());
}

TEST_F(CallVideoPages, AButtonHeldWhileTheCallChangesKeepsItsClickAndANewPathMeasureLeavesTheBars) {
    videoCall();
    CallService &controller = calls(*alice);
    // A screen reader's press holds the button down for 100 ms before it clicks;
    // the call changes meanwhile, as its measures and events come in.
    auto *mute = alice->find<QAbstractButton>(QStringLiteral("call-mute"));
    ASSERT_NE(mute, nullptr);
    mute->animateClick();
    Q_EMIT controller.changed();
    EXPECT_TRUE(waitUntil([&] { return controller.muted; }, 2s));
    EXPECT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-mute")) != mute; }, 2s))
        << "the bars are made anew once it is let go";

    // A new measure of the path changes its indicator only: the bars, and the
    // control that has the keyboard focus, stay the same widgets.
    controller.path = CallPath{CallPathKind::direct, QStringLiteral("udp"), 30};
    Q_EMIT controller.changed();
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-path")) != nullptr; }));
    runEventsFor(200ms);  // the changes of the click above come in
    QPointer<QAbstractButton> focused = alice->find<QAbstractButton>(QStringLiteral("call-mute"));
    QPointer<CallPathDetails> indicator = alice->find<CallPathDetails>(QStringLiteral("call-path"));
    focused->setFocus(Qt::TabFocusReason);
    controller.path->rttMs = 35;
    Q_EMIT controller.pathChanged();
    QCoreApplication::processEvents();
    ASSERT_TRUE(focused && indicator);
    EXPECT_EQ(alice->find(QStringLiteral("call-mute")), focused.data());
    EXPECT_EQ(focused->window()->focusWidget(), focused.data()) << "the focus stays where it was";
    EXPECT_TRUE(indicator->accessibleDescription().endsWith(u" · 35 ms")) << indicator->accessibleDescription().toStdString();
    runTask(controller.hangup());
}

TEST_F(CallVideoPages, TheNoticePillAndTheCornerPreviewNeverOverlap) {
    videoCall();
    CallService &controller = calls(*alice);
    controller.notice = QStringLiteral("call_video_declined");
    Q_EMIT controller.changed();
    // Narrow, ordinary, wide and short windows: the full-width pill above the
    // bottom bar pushes the preview of a bottom corner up.
    const QSize windows[] = {{420, 800}, {800, 600}, {1200, 800}, {1920, 1080}, {1000, 480}};
    for (const QSize window : windows) {
        alice->openWindow(window);
        ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-notice")) != nullptr; }));
        // Past the preview's glide.
        runEventsFor(400ms);
        QWidget *notice = alice->find(QStringLiteral("call-notice"));
        QWidget *shown = preview(*alice);
        ASSERT_TRUE(notice && shown && shown->isVisible());
        const QRect pill(notice->mapTo(alice->window.get(), QPoint()), notice->size());
        const QRect tile(shown->mapTo(alice->window.get(), QPoint()), shown->size());
        EXPECT_FALSE(pill.intersects(tile)) << window.width() << "x" << window.height();
        EXPECT_TRUE(alice->window->rect().contains(tile)) << window.width() << "x" << window.height();
    }
    controller.notice.reset();
    runTask(controller.hangup());
}

TEST_F(CallVideoPages, AGroupVideoCallShowsATileForEachParticipantWithItsPicture) {
    ChatClient &carol = signIn(QStringLiteral("carol"));
    const qint64 group = conversation(QStringLiteral("group"), {alice, bob, &carol}, QStringLiteral("Club"));
    const QList<qint64> ringing{bob->userId};
    runTask(calls(*alice).startGroupCall(group, ringing, true));
    ASSERT_TRUE(waitUntil([&] { return bob->find(QStringLiteral("call-answer")) != nullptr; }, videoLinkLimit));
    ASSERT_TRUE(click(*bob, QStringLiteral("call-answer")));
    const auto tile = [](const ChatClient &at, const ChatClient &of) {
        return at.find(QStringLiteral("call-tile-%1").arg(of.userId));
    };
    const auto tileCentre = [&](const ChatClient &at, const ChatClient &of) {
        QWidget *shown = tile(at, of);
        return shown ? shown->mapTo(at.window.get(), shown->rect().center()) : QPoint(-1, -1);
    };
    ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-group-video")) != nullptr; }, videoLinkLimit));
    EXPECT_NE(tile(*alice, *alice), nullptr);
    EXPECT_EQ(tile(*alice, carol), nullptr) << "rung people are no participants";
    EXPECT_TRUE(waitUntil([&] {
        return seen(*alice, tileCentre(*alice, *alice), patternRed) && seen(*alice, tileCentre(*alice, *bob), patternBlue) &&
               seen(*bob, tileCentre(*bob, *bob), patternBlue) && seen(*bob, tileCentre(*bob, *alice), patternRed);
    }, videoLinkLimit));
    // Side by side in a landscape window, mine first.
    EXPECT_LT(tile(*alice, *alice)->x(), tile(*alice, *bob)->x());
    EXPECT_EQ(tile(*alice, *alice)->y(), tile(*alice, *bob)->y());
    EXPECT_EQ(tile(*alice, *bob)->accessibleName(), u"bob");

    // The application state changes far more often than the tiles: a change
    // that leaves them as they are keeps the same tiles, where a screen
    // reader stays.
    const QPointer<QWidget> bobsTile = tile(*alice, *bob);
    alice->state->notifyListeners();
    runEventsFor(100ms);
    EXPECT_TRUE(bobsTile && tile(*alice, *bob) == bobsTile.data());

    // Bob's camera off: his tile shows his avatar on dark.
    ASSERT_TRUE(click(*bob, QStringLiteral("call-camera")));
    EXPECT_TRUE(waitUntil([&] { return !seen(*alice, tileCentre(*alice, *bob), patternBlue); }, videoLinkLimit));
    runTask(calls(*bob).hangup());
    runTask(calls(*alice).hangup());
}

// The video pages in the four languages, light and dark, narrow and wide,
// saved under "screenshots/calls/" for review, each passing the layout
// check: a one-to-one call in its states, then a group call.
TEST_F(CallVideoPages, ThePagesInEachLanguageBrightnessAndWidth) {
    ChatClient &carol = signIn(QStringLiteral("carol"));
    service.user(alice->userId)["display_name"] = "Alice Durand";
    service.user(bob->userId)["display_name"] = "Bob Martin";
    service.user(carol.userId)["display_name"] = "Carla Bianchi-Esposito";
    const qint64 group = conversation(QStringLiteral("group"), {alice, bob, &carol}, QStringLiteral("Climbing club"));
    CallService &controller = calls(*alice);
    struct State {
        const char *name;
        std::function<void()> setUp;
        std::function<void()> undo;
        const char *shows = nullptr;  // the key of a control that the state must show
    };
    const auto hideBars = [&] {
        passTime(8s);
        ASSERT_TRUE(waitUntil([&] { return alice->find(QStringLiteral("call-video-controls")) == nullptr; }));
    };
    const std::vector<State> oneToOne = {
        {"video_active", [] {}, [] {}},
        {"video_hidden_slow_path",
         [&] {
             hideBars();
             // After the time passed: the link's own measure would replace it.
             controller.path = CallPath{CallPathKind::relay, QStringLiteral("tcp"), 420};
         },
         [&] { controller.path.reset(); }, "call-slow-pill"},
        {"video_peer_camera_off", [&] { controller.peerCamera = false; }, [&] { controller.peerCamera = true; },
         "call-placeholder-call_peer_camera_off"},
        {"video_paused_weak",
         [&] { controller.peerPaused = controller.stalled = true; },
         [&] { controller.peerPaused = controller.stalled = false; }, "call-placeholder-call_weak_network"},
        {"video_requesting", [&] { controller.setVideo(VideoState::requesting); },
         [&] { controller.setVideo(VideoState::on); }, "call-video-cancel"},
        {"video_notice_muted",
         [&] {
             controller.muted = true;
             controller.notice = QStringLiteral("call_video_declined");
         },
         [&] {
             controller.muted = false;
             controller.notice.reset();
         }},
    };
    const std::vector<State> groupStates = {
        {"group_video", [] {}, [] {}},
        {"group_video_connecting_muted",
         [&] {
             controller.call->participants.append(carol.userId);
             controller.muted = true;
         },
         [&] {
             controller.call->participants.removeAll(carol.userId);
             controller.muted = false;
         }},
    };
    QDir().mkpath(QStringLiteral("screenshots/calls"));
    const auto picture = [&](const std::vector<State> &states, const std::function<bool()> &ready) {
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")}) {
            runTask(alice->state->setLocale(language));
            for (const bool dark : {false, true}) {
                alice->state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
                for (const QSize size : {QSize(420, 800), QSize(1200, 800)}) {
                    alice->openWindow(size);
                    for (const State &state : states) {
                        state.setUp();
                        Q_EMIT controller.changed();
                        QCoreApplication::processEvents();
                        ASSERT_TRUE(waitUntil(ready)) << state.name;
                        if (state.shows) {
                            EXPECT_TRUE(waitUntil([&] { return alice->find(QLatin1String(state.shows)) != nullptr; }))
                                << state.name;
                        }
                        const QString file = QStringLiteral("screenshots/calls/%1_%2_%3_%4x%5.png")
                                                 .arg(QLatin1String(state.name), language,
                                                      dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                                 .arg(size.width())
                                                 .arg(size.height());
                        EXPECT_TRUE(cleanLayout(alice->window.get(), file)) << file.toStdString();
                        state.undo();
                        Q_EMIT controller.changed();
                        QCoreApplication::processEvents();
                    }
                }
            }
        }
    };

    videoCall();
    picture(oneToOne, [&] { return page(*alice) != nullptr; });
    runTask(controller.hangup());
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(CallService::endedTime);
        return controller.phase == CallPhase::idle && calls(*bob).phase == CallPhase::idle;
    }, videoLinkLimit));

    const QList<qint64> ringing{bob->userId};
    runTask(controller.startGroupCall(group, ringing, true));
    ASSERT_TRUE(waitUntil([&] { return bob->find(QStringLiteral("call-answer")) != nullptr; }, videoLinkLimit));
    ASSERT_TRUE(click(*bob, QStringLiteral("call-answer")));
    ASSERT_TRUE(waitUntil([&] { return controller.peerView(bob->userId) && controller.localView(); }, videoLinkLimit));
    picture(groupStates, [&] { return alice->find(QStringLiteral("call-group-video")) != nullptr; });
    runTask(calls(*bob).hangup());
    runTask(controller.hangup());
}

} // namespace call_video_pages_test
