/*
 * Runs the seasonal side of the conversation screen in real windows: greeting effects, the garland
 * and the winter scene. The test clock is set to a day of the season, people sign in to one
 * loopback service, and a greeting is typed or a season signal is emitted. The effects then appear
 * as direct children of the message list, where the helpers find them by object name, while the
 * season layer keeps its own count of those running. Tests check both, because a finished effect
 * has to leave the count and the widget tree alike.
 */
#include "app_assets.h"
#include "build_paths.h"
#include "chat_screen_window.h"
#include "layout_check.h"

#include "screens/chat/chat_season.h"
#include "seasonal/fireworks.h"
#include "seasonal/garland.h"
#include "seasonal/sleigh.h"
#include "seasonal/snow_fall.h"
#include "seasonal/winter_elements.h"
#include "toolkit/theme.h"

#include <QDir>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Everyone's clock on a day of the season, at noon.
class SeasonChat : public ChatScreenClients {
protected:
    // The date decides which season the clients see, so a derived fixture only has to pass another
    // day. Noon UTC keeps the local date the same in most time zones.
    explicit SeasonChat(QDate day = QDate(2026, 12, 24)) : ChatScreenClients(QDateTime(day, QTime(12, 0), Qt::UTC)) {}

    // The winter scene's pictures, while the test runs.
    AppAssetsFolder assets{appAssetsFolder()};

    static ChatSeasonLayer *season(ChatView *view) { return view->findChild<ChatSeasonLayer *>(); }

    // Only direct children of the list count, so the snow and sleigh inside an effect are not
    // taken for effects of their own. An effect that is still waiting to be deleted is still found
    // here.
    static QList<QWidget *> effects(ChatView *view) {
        QList<QWidget *> shown;
        for (QWidget *widget : view->messageList()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (widget->objectName().startsWith(QLatin1String("season-effect-")))
                shown.append(widget);
        return shown;
    }

    // Runs the timelines of the running effects on to their last moments, the
    // rest of a show only counting down what the seasonal tests picture at
    // fixed times: the effects then end by themselves, as they would.
    static void nearTheirEnd(ChatView *view) {
        // The max keeps a timeline from being moved backwards: one of 5000 ms standing at 1000
        // jumps to 4700, while one already at 4900 stays there. The last 300 ms still play, so the
        // normal end of the animation runs its own cleanup.
        for (QWidget *effect : effects(view))
            for (auto *timeline : effect->findChildren<QVariantAnimation *>())
                if (timeline->state() == QAbstractAnimation::Running)
                    timeline->setCurrentTime(std::max(timeline->currentTime(), timeline->duration() - 300));
    }

    // The theme is shared by the whole process, so this changes a copy of the current one and sets
    // it again, which leaves the other theme values as they are.
    static void reduceMotion(bool reduce) {
        toolkit::Theme theme = toolkit::Theme::current();
        theme.setReduceMotion(reduce);
        toolkit::Theme::setCurrent(theme);
    }

    // Runs after a failed assertion too, so reduced motion can't leak into the next test through
    // the shared theme.
    void TearDown() override { reduceMotion(false); }
};

class NewYearChat : public SeasonChat {
protected:
    NewYearChat() : SeasonChat(QDate(2026, 12, 31)) {}
};

TEST_F(SeasonChat, AGreetingLaysSnowAndASleighOverBothOpenConversations) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ChatView *bobsView = openChat(bob, id);
    // openChat activates the window it is given. Opening Alice's last leaves hers active, which
    // the focus request in typeAndSend depends on.
    ChatView *view = openChat(alice, id);
    ASSERT_TRUE(alice.state->christmas());

    typeAndSend(alice, QStringLiteral("Joyeux Noël à tous !"));
    ASSERT_TRUE(waitUntil([&] { return !effects(view).isEmpty(); }));
    const QList<QWidget *> shown = effects(view);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->geometry(), view->messageList()->rect()) << "over the whole message area";
    // The effect covers the whole list, so without this attribute it would catch the clicks and
    // scrolling meant for the messages.
    EXPECT_TRUE(shown[0]->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto *snow = shown[0]->findChild<seasonal::SnowFall *>();
    auto *sleigh = shown[0]->findChild<seasonal::Sleigh *>();
    ASSERT_NE(snow, nullptr);
    ASSERT_NE(sleigh, nullptr);
    EXPECT_EQ(snow->geometry(), shown[0]->rect());
    EXPECT_EQ(static_cast<int>(snow->flakes().size()), seasonal::snowFlakeCount(snow->size(), true)) << "a burst";
    EXPECT_TRUE(sleigh->isVisible());
    // Qt paints sibling widgets in the order of the parent's child list, later ones on top, so a
    // higher index means the sleigh is in front.
    EXPECT_GT(shown[0]->children().indexOf(sleigh), shown[0]->children().indexOf(snow)) << "the sleigh flies over its snow";
    // The message reaches Bob, whose open conversation shows the same effect.
    ASSERT_TRUE(waitUntil([&] { return season(bobsView)->runningEffects() == 1; }));
    // Both end when the flight does, and leave nothing behind.
    nearTheirEnd(view);
    nearTheirEnd(bobsView);
    // The longer limit leaves room for the rest of the show, which still runs in steps after the
    // jump. The count is awaited before the widgets because the two may reach zero at different
    // moments.
    ASSERT_TRUE(waitUntil([&] { return season(view)->runningEffects() == 0; }, std::chrono::seconds(15)));
    ASSERT_TRUE(waitUntil([&] { return effects(view).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return effects(bobsView).isEmpty(); }, std::chrono::seconds(15)));
}

TEST_F(SeasonChat, EffectsOfOtherConversationsAndRepeatedEndsChangeNothing) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    const qint64 withBob = directBetween(alice, bob);
    const qint64 withCarol = directBetween(alice, carol);
    ChatView *view = openChat(alice, withBob);
    // The greeting goes to Carol while the conversation with Bob is on screen, so its effect must
    // not show in this view.
    runTask(alice.state->sendText(withCarol, QStringLiteral("Merry Christmas, Carol")));
    EXPECT_TRUE(effects(view).isEmpty());

    // Two greetings run side by side; with reduced motion each ends after its frame.
    reduceMotion(true);
    // Emitting the signal directly starts two effects without typing two messages. Both are
    // expected as soon as the emits return, before the event loop can end either of them.
    Q_EMIT alice.state->seasonEffect(withBob, SeasonEffect::snow);
    Q_EMIT alice.state->seasonEffect(withBob, SeasonEffect::snow);
    EXPECT_EQ(season(view)->runningEffects(), 2);
    EXPECT_EQ(effects(view).size(), 2);
    ASSERT_TRUE(waitUntil([&] { return effects(view).isEmpty(); }));
    EXPECT_EQ(season(view)->runningEffects(), 0);
    // The layers are gone; their own late ends find nothing to remove.
    QCoreApplication::processEvents();
    EXPECT_EQ(season(view)->runningEffects(), 0);
}

// The same path as the Christmas greeting, but on 31 December the effect widget is itself the
// fireworks and not a container with snow and a sleigh.
TEST_F(NewYearChat, ANewYearGreetingSetsOffFireworks) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ChatView *view = openChat(alice, id);
    typeAndSend(alice, QStringLiteral("Bonne année !"));
    ASSERT_TRUE(waitUntil([&] { return !effects(view).isEmpty(); }));
    const QList<QWidget *> shown = effects(view);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_NE(qobject_cast<seasonal::Fireworks *>(shown[0]), nullptr);
    EXPECT_EQ(shown[0]->geometry(), view->messageList()->rect());
    nearTheirEnd(view);
    ASSERT_TRUE(waitUntil([&] { return effects(view).isEmpty(); }, std::chrono::seconds(15)));
}

TEST_F(SeasonChat, TheGarlandHangsOverPeopleNotOverTheSystem) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    // The system conversation is created on the service side, so Alice has to sync before her
    // window can open it.
    const qint64 system = service.conversations().create(QStringLiteral("system"), {alice.userId});
    runTask(alice.state->sync());

    ChatView *view = openChat(alice, id);
    seasonal::Garland *garland = season(view)->garland();
    ASSERT_NE(garland, nullptr);
    EXPECT_TRUE(garland->isVisible());
    // The garland is a strip 46 pixels high at the top of the list, as wide as the list itself.
    EXPECT_EQ(garland->geometry(), QRect(0, 0, view->messageList()->width(), 46));
    EXPECT_TRUE(garland->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_NE(view->findChild<seasonal::WinterLandscape *>(), nullptr) << "the winter scene behind the conversation";
    // A new message at the end sends a pulse down the string.
    const double before = garland->pulseStart();
    typeAndSend(alice, QStringLiteral("Hello"));
    // Only a change of the start time is checked, since its value depends on when the message was
    // added.
    EXPECT_NE(garland->pulseStart(), before);
    // Wider, the garland follows.
    alice.resize(QSize(900, 700));
    EXPECT_EQ(garland->width(), view->messageList()->width());

    // openChat reuses Alice's window here and sets it back to its default size, so the earlier
    // resize has no effect on this part.
    ChatView *systemView = openChat(alice, system);
    EXPECT_EQ(season(systemView)->garland(), nullptr);
}

TEST_F(SeasonChat, TheDecorationsSettingTakesEverythingAway) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ChatView *view = openChat(alice, id);
    ASSERT_NE(season(view)->garland(), nullptr);
    // The garland and the scene must go at once in the view that is already open, without opening
    // the conversation again. findChild would still find a hidden widget, so the scene has to be
    // removed and not just hidden.
    alice.state->setSeasonalDecor(false);
    EXPECT_EQ(season(view)->garland(), nullptr);
    EXPECT_EQ(view->findChild<seasonal::WinterLandscape *>(), nullptr);
    typeAndSend(alice, QStringLiteral("Merry Christmas!"));
    EXPECT_TRUE(effects(view).isEmpty());
    alice.state->setSeasonalDecor(true);
    // The message sent while the setting was off is not replayed; only the garland is checked
    // again here.
    EXPECT_NE(season(view)->garland(), nullptr);
}

// The same conversation screen in March shows no season at all.
TEST_F(ChatScreenClients, NoSeasonOutsideTheWinter) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ChatView *view = openChat(alice, id);
    // The season layer exists outside the season too and simply holds nothing. The assertion also
    // guards the calls made through this pointer below.
    ASSERT_NE(view->findChild<ChatSeasonLayer *>(), nullptr);
    EXPECT_EQ(view->findChild<ChatSeasonLayer *>()->garland(), nullptr);
    EXPECT_EQ(view->findChild<seasonal::WinterLandscape *>(), nullptr);
    typeAndSend(alice, QStringLiteral("Merry Christmas!"));
    EXPECT_EQ(view->findChild<ChatSeasonLayer *>()->runningEffects(), 0);
    EXPECT_EQ(view->findChild<seasonal::Sleigh *>(), nullptr);
}

// The conversation in the season: the scene, the garland and a greeting's
// snow, in the four languages, light and dark, narrow and wide.
TEST_F(SeasonChat, ScreenshotsOfTheConversationInTheSeason) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    runTask(bob.state->sendText(id, QStringLiteral("Frohe Weihnachten! Wir sehen uns am 26. bei Oma, mit Kuchen.")));
    runTask(alice.state->sendText(id, QStringLiteral("Joyeux Noël 🎄 à toute la famille !")));
    // Bob's message reaches Alice through the service after his send has finished, so the pictures
    // wait until her state holds it.
    ASSERT_TRUE(waitUntil([&] { return find(alice, id, QStringLiteral("Frohe Weihnachten! Wir sehen uns am 26. bei Oma, mit Kuchen.")).has_value(); }));
    const QString folder = screenshotFolder(QStringLiteral("chat_screen"));
    QDir().mkpath(folder);
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("it")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool wide : {false, true}) {
                // openChat only resizes a window that exists. Dropping it makes each of the 16
                // pictures start from a new window, with no snow left over from the one before.
                alice.window.reset();
                ChatView *view = openChat(alice, id, wide ? QSize(1200, 800) : QSize(420, 800));
                ASSERT_NE(view, nullptr);
                // The signal is emitted without sending a greeting, so the conversation keeps the
                // same messages in every picture.
                Q_EMIT alice.state->seasonEffect(id, SeasonEffect::snow);
                // The frame clocks follow the test's clock: snow that has fallen for a second.
                clock.advance(std::chrono::milliseconds(990));
                // Advancing the clock draws nothing by itself; this runs the event loop so that
                // the window can lay out and paint.
                QTest::qWait(50);
                // The arguments are filled in together, giving for example
                // chat_winter_fr_dark_wide.png inside the folder.
                const QString name = QStringLiteral("%1/chat_winter_%2_%3_%4.png")
                                         .arg(folder, language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                              wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                EXPECT_TRUE(cleanLayout(alice.window.get(), name));
            }
        }
    }
}

} // namespace
