#include "app_assets.h"
#include "build_paths.h"
#include "chat_window.h"
#include "flush_events.h"
#include "layout_check.h"
#include "people_store.h"

#include "screens/settings/settings_screen.h"
#include "seasonal/winter_elements.h"
#include "seasonal/winter_empty.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Everyone's clock on Christmas Eve.
class WinterScreens : public ChatClients {
protected:
    WinterScreens() : ChatClients(QDateTime(QDate(2026, 12, 24), QTime(12, 0), Qt::UTC)) {}

    // The winter scene's pictures, while the test runs.
    AppAssetsFolder assets{appAssetsFolder()};

    void go(ChatClient &client, const QString &path, QSize size = {1200, 800}) {
        if (!client.window)
            client.openWindow(size);
        else
            client.resize(size);
        client.root->router().go(path);
        flushEvents();
    }

    // The screens at those paths, each under "screenshots/winter/<name>_<language>_<brightness>_<width>.png", in
    // the four languages, light and dark, narrow and wide, each with the layout check.
    void screenshots(ChatClient &client, const QList<std::pair<QString, QString>> &screens) {
        const QString folder = QStringLiteral("screenshots/winter");
        QDir().mkpath(folder);
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")}) {
            runTask(client.state->setLocale(language));
            for (const bool dark : {false, true}) {
                client.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
                for (const bool wide : {false, true}) {
                    for (const auto &[name, path] : screens) {
                        client.window.reset();
                        go(client, path, wide ? QSize(1200, 800) : QSize(420, 800));
                        QTest::qWait(150);
                        flushEvents();
                        const QString file = QStringLiteral("%1/%2_%3_%4_%5.png")
                                                 .arg(folder, name, language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                      wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                        EXPECT_TRUE(cleanLayout(client.window.get(), file));
                    }
                }
            }
        }
    }
};

TEST_F(WinterScreens, SettingsWearTheWinterBarInTheSeasonOnly) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    go(alice, QStringLiteral("/settings"));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("winter-app-bar")) != nullptr; }));
    auto *bar = alice.find<seasonal::WinterAppBar>(QStringLiteral("winter-app-bar"));
    EXPECT_EQ(bar->height(), seasonal::WinterAppBar::barHeight);
    QWidget *home = alice.find(QStringLiteral("settings-home"));
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->findChild<QWidget *>(QStringLiteral("settings-title-bar"))->isVisible());
    auto *search = alice.find<QToolButton>(QStringLiteral("settings-search-open"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(bar->isAncestorOf(search));
    // The search opens inside the winter bar and closes again.
    search->click();
    flushEvents();
    auto *field = alice.find<QLineEdit>(QStringLiteral("settings-search"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(bar->isAncestorOf(field));
    alice.find<QToolButton>(QStringLiteral("settings-search-close"))->click();
    flushEvents();

    // Without the decorations the own bar comes back with its title and its action.
    alice.state->setSeasonalDecor(false);
    flushEvents();
    EXPECT_EQ(alice.find(QStringLiteral("winter-app-bar")), nullptr);
    QWidget *own = home->findChild<QWidget *>(QStringLiteral("settings-title-bar"));
    EXPECT_TRUE(own->isVisible());
    EXPECT_TRUE(own->isAncestorOf(alice.find(QStringLiteral("settings-search-open"))));
    alice.state->setSeasonalDecor(true);
    flushEvents();
    EXPECT_NE(alice.find(QStringLiteral("winter-app-bar")), nullptr);
}

TEST_F(WinterScreens, TheSplitViewWaitsOverTheWinterScene) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    go(alice, QStringLiteral("/"));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("select-conversation")) != nullptr; }));
    auto *backdrop = qobject_cast<seasonal::WinterBackdrop *>(alice.find(QStringLiteral("select-conversation"))->parentWidget());
    ASSERT_NE(backdrop, nullptr);
    EXPECT_TRUE(backdrop->isOn());
    auto *chip = qobject_cast<seasonal::WinterChip *>(alice.find(QStringLiteral("select-conversation-text"))->parentWidget());
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isOn());
    alice.state->setSeasonalDecor(false);
    flushEvents();
    EXPECT_FALSE(backdrop->isOn());
    EXPECT_FALSE(chip->isOn());
}

TEST_F(WinterScreens, AnEmptyContactsTabShowsTheVignette) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    go(alice, QStringLiteral("/contacts"));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("contacts-empty")) != nullptr; }));
    auto *empty = alice.find<seasonal::WinterEmpty>(QStringLiteral("contacts-empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->winter());
    EXPECT_NE(empty->findChild<seasonal::WinterVignette *>(), nullptr);
    EXPECT_EQ(empty->findChild<QWidget *>(QStringLiteral("empty-icon")), nullptr);
}

// An empty conversation list, in the season: the text and its button under the winter vignette, which the list
// scrolls when the window is too short for both; without the decorations the text and the button alone.
TEST_F(WinterScreens, AnEmptyConversationListShowsTheVignette) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    go(alice, QStringLiteral("/"), {420, 800});
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("empty-view")) != nullptr; }));
    auto *empty = alice.find<seasonal::WinterEmpty>(QStringLiteral("empty-view"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->winter());
    EXPECT_NE(empty->findChild<seasonal::WinterVignette *>(), nullptr);
    EXPECT_EQ(alice.find<QLabel>(QStringLiteral("empty-text"))->text(), QStringLiteral("No chats yet. Add a contact to get started."));
    QWidget *add = alice.find(QStringLiteral("empty-add-contact"));
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(empty->isAncestorOf(add));
    EXPECT_GE(empty->height(), empty->minimumSizeHint().height()) << "the vignette and the text both have room";

    // The look follows the setting, and the rebuilt column shows on a later turn of the event loop.
    const auto rebuilt = [&](bool winter) {
        return empty->winter() == winter && alice.find(QStringLiteral("empty-add-contact")) != nullptr;
    };
    alice.state->setSeasonalDecor(false);
    ASSERT_TRUE(waitUntil([&] { return rebuilt(false); }));
    EXPECT_EQ(empty->findChild<seasonal::WinterVignette *>(), nullptr);
    EXPECT_EQ(alice.find(QStringLiteral("empty-add-contact")), add) << "the same button stays";
    alice.state->setSeasonalDecor(true);
    ASSERT_TRUE(waitUntil([&] { return rebuilt(true); }));
    EXPECT_NE(empty->findChild<seasonal::WinterVignette *>(), nullptr);

    // A window too short for both: the list scrolls them, nothing is squeezed.
    alice.resize({420, 420});
    flushEvents();
    EXPECT_GE(empty->height(), empty->minimumSizeHint().height());
}

// The settings, the split view's placeholder, the empty conversation list and contacts, and the calls in the
// season, in the four languages, light and dark, narrow and wide.
TEST_F(WinterScreens, Screenshots) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    // Once before the pictures: the first settings home of a run lays out after its first frame.
    go(alice, QStringLiteral("/settings"));
    QTest::qWait(150);
    screenshots(alice, {{QStringLiteral("settings"), QStringLiteral("/settings")}, {QStringLiteral("home"), QStringLiteral("/")},
                        {QStringLiteral("contacts"), QStringLiteral("/contacts")}, {QStringLiteral("calls"), QStringLiteral("/calls")}});
}

// A conversation in the season: the day stands on its winter chip and the bubbles that start a run wear their
// caps of snow, under the winter headers of the lists beside it.
TEST_F(WinterScreens, ConversationScreenshots) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    service.people().connect(alice.userId, bob.userId);
    const qint64 direct = conversation(QStringLiteral("direct"), {&alice, &bob});
    runTask(bob.state->sendText(direct, QStringLiteral("Tu viens au marché de Noël ce soir ?")));
    runTask(bob.state->sendText(direct, QStringLiteral("Il y a du vin chaud 🍷")));
    runTask(alice.state->sendText(direct, QStringLiteral("Oui ! Vers 18 h devant la grande roue")));
    ASSERT_TRUE(waitUntil([&] { return alice.state->messages(direct).size() == 3; }));
    screenshots(alice, {{QStringLiteral("conversation"), QStringLiteral("/c/%1").arg(direct)}});
}

} // namespace
