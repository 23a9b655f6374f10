// Every phase of the call views in the four languages, light and dark,
// narrow and wide, saved under "screenshots/calls/" for review, each passing
// the layout check. The controller is mounted over fake media links and put
// into each phase directly.
#include "call_phones.h"
#include "fake_peer_engine.h"
#include "layout_check.h"

#include "calls/ui/call_path_details.h"

#include <QDir>

#include <functional>

namespace {

class CallScreenshots : public CallPhones {
protected:
    // The controller keeps a pointer to this engine. As a member of the derived fixture it is
    // destroyed before the lists of the base, so the controllers have to be disposed in TearDown,
    // which runs before any member goes.
    FakePeerEngine engine;
};

// The loops nest language, brightness, size and phase. The eighteen phases give 18 + 18 pictures
// in the two tall windows and 16 in the short one: 52 for each brightness, 416 in all.
TEST_F(CallScreenshots, EveryPhaseInEachLanguageBrightnessAndWidth) {
    // Only Alice gets a call controller. The others are signed in for their accounts, so no second
    // controller takes part in the calls shown here.
    ChatClient &alice = phone(QStringLiteral("alice"), engine);
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    ChatClient &dan = signIn(QStringLiteral("dan"));
    service.user(alice.userId)["display_name"] = "Alice Durand";
    service.user(bob.userId)["display_name"] = "Bob Martin";
    service.user(carol.userId)["display_name"] = "Carla Bianchi-Esposito";
    service.user(dan.userId)["display_name"] = "Dan Weber";
    const qint64 direct = conversation(QStringLiteral("direct"), {&alice, &bob});
    const qint64 group = conversation(QStringLiteral("group"), {&alice, &bob, &carol, &dan}, QStringLiteral("Climbing club"));
    CallService &controller = calls(alice);

    // Writes the fields without announcing them; the loop emits `changed` once the whole phase is
    // set. Fields not written here keep their values, so each phase relies on `reset` having run
    // after the one before.
    const auto oneToOne = [&](CallPhase phase, bool outgoing = true, bool video = false) {
        CallInfo info;
        info.id = QStringLiteral("c1");
        info.conversationId = direct;
        info.peerId = bob.userId;
        info.outgoing = outgoing;
        info.video = video;
        controller.call = info;
        controller.phase = phase;
    };
    // The start lies 65 seconds before the test clock, a running time of 1:05. Nothing in this
    // test advances that clock, so the time is the same in each picture.
    const auto running = [&](CallPhase phase = CallPhase::active) {
        oneToOne(phase);
        controller.startedAt = clock.now().addSecs(-65);
        controller.path = CallPath{CallPathKind::direct, QStringLiteral("udp"), 42};
        controller.peerHello = true;
    };
    // Three of the four places are taken: Dan belongs to the conversation but not to the
    // participants, which leaves someone to invite. The start is 3725 seconds back, 1 h 2 min 5 s,
    // to picture a duration with hours.
    const auto groupCall = [&](CallPhase phase) {
        CallInfo info;
        info.id = QStringLiteral("g1");
        info.conversationId = group;
        info.peerId = bob.userId;
        info.group = true;
        info.participants = {bob.userId, alice.userId, carol.userId};
        info.max = 4;
        controller.call = info;
        controller.phase = phase;
        controller.startedAt = clock.now().addSecs(-3725);
    };
    struct Phase {
        const char *name;
        std::function<void()> setUp;
        const char *tap = nullptr;  // a control tapped before the picture
    };
    // The set-up functions capture the helpers and the controller by reference, so the table must
    // not outlive this test body.
    const std::vector<Phase> phases = {
        {"incoming", [&] { oneToOne(CallPhase::incoming, false); }},
        {"incoming_video", [&] { oneToOne(CallPhase::incoming, false, true); }},
        {"outgoing", [&] { oneToOne(CallPhase::outgoing); }},
        {"connecting", [&] { oneToOne(CallPhase::connecting); }},
        {"active", [&] { running(); }},
        {"active_unfolded_path", [&] { running(); }, "call-path"},
        {"active_slow_relay", [&] {
             // Goes first, because it writes the 42 ms direct path itself and would overwrite the
             // relay path set below.
             running();
             controller.path = CallPath{CallPathKind::relay, QStringLiteral("tcp"), 420};
             controller.muted = true;
         }},
        {"recovering", [&] { running(CallPhase::recovering); }},
        {"notice", [&] {
             running();
             controller.notice = QStringLiteral("call_video_old");
         }},
        {"confirm_card", [&] { running(); }, "call-video"},
        {"video_asked_card", [&] {
             running();
             controller.setVideo(VideoState::asked);
         }},
        {"ended", [&] {
             // Leaves the start time set, so this call ended after it had run, unlike the failed
             // one below, which never gets a start time.
             running(CallPhase::ended);
             controller.outcome = QStringLiteral("completed");
         }},
        {"ended_failed", [&] {
             oneToOne(CallPhase::ended, false);
             controller.outcome = QStringLiteral("failed");
             controller.errorKey = QStringLiteral("err_call_no_mic");
         }},
        {"group_incoming", [&] { groupCall(CallPhase::incoming); }},
        {"group_active", [&] {
             groupCall(CallPhase::active);
             controller.muted = true;
         }},
        {"group_invite_card", [&] { groupCall(CallPhase::active); }, "call-group-add"},
        {"bar", [&] {
             running();
             controller.minimized = true;
         }},
        {"thumbnail", [&] {
             // Differs from the bar above only in the video state: both are minimized running
             // calls.
             running();
             controller.setVideo(VideoState::on);
             controller.minimized = true;
         }},
    };
    // Has to undo each controller field that some phase writes. A field added to a set-up but not
    // here would leak into the pictures that follow.
    const auto reset = [&] {
        controller.phase = CallPhase::idle;
        controller.call.reset();
        controller.minimized = false;
        controller.muted = false;
        controller.startedAt.reset();
        controller.path.reset();
        controller.notice.reset();
        controller.outcome.reset();
        controller.errorKey.reset();
        controller.peerHello.reset();
        controller.setVideo(VideoState::none);
        Q_EMIT controller.changed();
        QCoreApplication::processEvents();
    };

    QDir().mkpath(QStringLiteral("screenshots/calls"));
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const QSize size : {QSize(420, 800), QSize(1200, 800), QSize(420, 460)}) {
                // Comes before any phase is set, because the answer to the controller's question
                // at activation would end a call the service does not know.
                openSettledWindow(alice, size);
                for (const Phase &phase : phases) {
                    // The short window is the page's scrolling layout; the bar and the thumbnail leave the
                    // application its own layout, pictured by its screens' tests.
                    const bool page = std::string_view(phase.name) != "bar" && std::string_view(phase.name) != "thumbnail";
                    // Of the three sizes only 420x460 is below the limit, so these two phases are
                    // skipped there and nowhere else.
                    if (size.height() < 480 && !page)
                        continue;
                    phase.setUp();
                    Q_EMIT controller.changed();
                    QCoreApplication::processEvents();
                    if (phase.tap) {
                        const QString key = QLatin1String(phase.tap);
                        // The control may appear only after further events, so it is awaited. A
                        // missing one ends the whole test, as the picture would show the wrong
                        // state.
                        ASSERT_TRUE(waitUntil([&] { return alice.find(key) != nullptr; })) << phase.name;
                        ASSERT_TRUE(click(alice, key)) << phase.name;
                        QCoreApplication::processEvents();
                    }
                    // The three texts are filled in by one call, then the two numbers, giving for
                    // instance "active_en_dark_420x800.png". Phase names must therefore be unique,
                    // or one picture would take the file name of another.
                    const QString file = QStringLiteral("screenshots/calls/%1_%2_%3_%4x%5.png")
                                             .arg(QLatin1String(phase.name), language,
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             .arg(size.width())
                                             .arg(size.height());
                    // An expectation rather than an assertion: one bad layout is reported with its
                    // file name and the remaining pictures are still made.
                    EXPECT_TRUE(cleanLayout(alice.window.get(), file)) << file.toStdString();
                    // The unfolded indicator stays unfolded for the next call: fold it back.
                    if (CallPathDetails::unfolded())
                        if (auto *path = alice.find<QAbstractButton>(QStringLiteral("call-path")))
                            path->click();
                    // Comes after the folding, which needs the indicator of the call that is still
                    // on screen.
                    reset();
                }
            }
        }
    }
}

} // namespace
