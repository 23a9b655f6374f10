/*
 * Checks how a conversation looks and what its menu offers. The first test paints wallpapers on an
 * image in memory and compares pixels, without a client or window; the others sign clients in,
 * make a conversation, open it and look widgets up by object name. A changed device setting is
 * followed by refreshUi() before the widgets are read again. What a click or a message brings
 * about later is awaited with waitUntil(), so its result is not read too early.
 */
#include "chat_screen_window.h"

#include "screens/chat/chat_look.h"
#include "screens/chat/chat_menu.h"
#include "state/device_settings.h"
#include "toolkit/theme.h"
#include "widgets/elided_label.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {

// The colour at the centre of a 40 by 30 picture of a wallpaper.
QRgb paintedCentre(const QString &wallpaper, const QByteArray &photo, bool dark) {
    QImage canvas(40, 30, QImage::Format_ARGB32);
    // The transparent start makes "nothing painted" readable: an untouched pixel is 0x00000000,
    // while opaque black would be 0xFF000000.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    WallpaperPicture().paint(painter, canvas.rect(), wallpaper, photo, dark);
    // Painting is closed before the pixel is read, so the canvas is finished and no painter
    // outlives its use.
    painter.end();
    // Half of 40 and half of 30. One sample is enough here, because the colours and the test photo
    // are uniform.
    return canvas.pixel(20, 15);
}

// Gives a photo as encoded bytes, the form paint() takes, so the test goes through the decoding as
// well. The buffer writes straight into the byte array, which is declared first and so outlives
// it.
QByteArray redPng() {
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    return bytes;
}

// Keeps the order of the items, so comparing the result with a list checks the order of the menu
// as well as its content.
QStringList valuesOf(const QList<ChatMenuItem> &items) {
    QStringList values;
    for (const ChatMenuItem &item : items)
        values.append(item.value);
    return values;
}

}  // namespace

TEST(ChatScreenLook, WallpapersPaintTheirColourOrNothing) {
    // One row of the table: what is handed to the painter and the ARGB colour expected at the
    // centre. The name is printed when the row fails.
    struct Case {
        const char *name;
        QString wallpaper;
        QByteArray photo;
        bool dark;
        QRgb centre;
    };
    // The same wallpaper name gives two colours depending on the dark flag: slate is 0xFF1B2430 in
    // the dark and 0xFFDDE4EC in the light. The last four rows expect the canvas to stay
    // transparent, so a wallpaper that cannot be shown must leave the pixels alone instead of
    // painting a substitute.
    const QList<Case> cases{
        {"slate in the dark", QStringLiteral("color:slate"), {}, true, 0xFF1B2430},
        {"slate in the light", QStringLiteral("color:slate"), {}, false, 0xFFDDE4EC},
        {"night in the light", QStringLiteral("color:night"), {}, false, 0xFFF7F8FA},
        {"no wallpaper", {}, {}, false, 0x00000000},
        {"a photo not loaded", QStringLiteral("photo"), {}, true, 0x00000000},
        {"bytes that are no picture", QStringLiteral("photo"), QByteArray("not a picture"), true, 0x00000000},
        {"a built-in picture that is not installed", QStringLiteral("dunes"), {}, true, 0x00000000},
    };
    // EXPECT rather than ASSERT, so one wrong colour does not hide the results of the rows after
    // it.
    for (const Case &c : cases)
        EXPECT_EQ(paintedCentre(c.wallpaper, c.photo, c.dark), c.centre) << c.name;

    // A photo lies under a veil of the surface colour, stronger in the dark.
    const QColor light = QColor::fromRgba(paintedCentre(QStringLiteral("photo"), redPng(), false));
    const QColor dark = QColor::fromRgba(paintedCentre(QStringLiteral("photo"), redPng(), true));
    // Pure red has a red part of 255. A light veil leaves it high and a dark one pulls it down, so
    // the test uses a floor and a comparison and does not fix the exact strength of the veil.
    EXPECT_GT(light.red(), 150);
    EXPECT_LT(dark.red(), light.red());
    // The file name is put together from the wallpaper, "dark" or "light", and a "_small" ending
    // that is left out for the full picture.
    EXPECT_EQ(wallpaperAsset(QStringLiteral("silk"), true, true), "assets/wallpapers/silk_dark_small.webp");
    EXPECT_EQ(wallpaperAsset(QStringLiteral("silk"), false, false), "assets/wallpapers/silk_light.webp");
}

TEST_F(ChatScreenClients, TheChatTextSizeScalesTheComposerAndTheWallpaperFollowsTheSetting) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ChatView *view = openChat(alice, id);
    ASSERT_NE(view, nullptr);
    // This pointer is used across the refreshes below, so refreshUi() has to restyle the existing
    // field and not replace it.
    ComposerField *field = view->composer()->field();
    EXPECT_EQ(field->font().pixelSize(), 16);

    alice.state->device().setTextScale(1.3);
    alice.state->refreshUi();
    // 16 × 1.3 = 20.8, which becomes 21 whole pixels.
    EXPECT_EQ(field->font().pixelSize(), 21);
    // A size the settings do not offer reads as 1.
    alice.state->device().setTextScale(1.2);
    alice.state->refreshUi();
    // 16 × 1.2 would have given 19, and keeping the earlier size would have given 21; 16 shows the
    // fall back to a scale of 1.
    EXPECT_EQ(field->font().pixelSize(), 16);

    auto *backdrop = alice.find<ChatBackdrop>(QStringLiteral("chat-backdrop"));
    ASSERT_NE(backdrop, nullptr);
    EXPECT_TRUE(backdrop->wallpaper().isEmpty());
    alice.state->device().setWallpaper(QStringLiteral("color:forest"));
    alice.state->refreshUi();
    EXPECT_EQ(backdrop->wallpaper(), "color:forest");
    EXPECT_NE(alice.find(QStringLiteral("chat-child")), nullptr);
}

TEST_F(ChatScreenClients, HeaderAndMenuByKindOfConversation) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 direct = directBetween(alice, bob);
    // Made directly on the service, so alice's client learns of it through the sync below.
    const qint64 group = service.conversations().create(QStringLiteral("group"), {alice.userId, bob.userId},
                                                        QStringLiteral("Voile"));
    // 7 × 86400 seconds, the seven days that the banner spells out further down.
    service.conversations().at(group).ephemeralSeconds = 604800;
    const qint64 system = service.conversations().create(QStringLiteral("system"), {alice.userId});
    // Runs after both conversations exist and the timer is set, so that one sync covers them all.
    runTask(alice.state->sync());

    openChat(alice, direct);
    // A direct conversation has the encryption mark and no menu button; the system conversation
    // below is the other way round.
    EXPECT_EQ(alice.find(QStringLiteral("chat-menu")), nullptr);
    EXPECT_NE(alice.find(QStringLiteral("chat-encryption")), nullptr);
    EXPECT_EQ(alice.find<ElidedLabel>(QStringLiteral("chat-subtitle"))->text(), "@bob");

    openChat(alice, group);
    EXPECT_NE(alice.find(QStringLiteral("chat-menu")), nullptr);
    EXPECT_EQ(alice.find<ElidedLabel>(QStringLiteral("chat-subtitle"))->text(), "2 members");
    auto *banner = alice.find(QStringLiteral("chat-ephemeral-banner"));
    ASSERT_NE(banner, nullptr);
    // The label is picked by its wording among those in the banner. It stays null when the wording
    // differs, which the assertion catches before the font is read.
    QLabel *saysWeek = nullptr;
    for (QLabel *label : banner->findChildren<QLabel *>())
        if (label->text() == "Disappearing messages: erased after 7 days")
            saysWeek = label;
    ASSERT_NE(saysWeek, nullptr);
    EXPECT_EQ(saysWeek->font().pixelSize(), 13);
    // The banners are part of the body: they follow the chat text size.
    alice.state->device().setTextScale(1.3);
    alice.state->refreshUi();
    // 13 × 1.3 = 16.9, rounded to 17. The label is the one found before the refresh, so the banner
    // must keep it.
    EXPECT_EQ(saysWeek->font().pixelSize(), 17);
    alice.state->device().setTextScale(1.0);
    alice.state->refreshUi();
    // The items are computed from the state and the conversation id, so the list can be checked
    // without opening the menu.
    EXPECT_EQ(valuesOf(chatMenuItems(*alice.state, group, false)),
              (QStringList{"search", "media", "mute", "lock", "favorite", "archive", "delete"}));

    ChatView *view = openChat(alice, system);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bottom(), "read-only");
    EXPECT_EQ(alice.find(QStringLiteral("chat-encryption")), nullptr);
    EXPECT_NE(alice.find(QStringLiteral("chat-menu")), nullptr);
    EXPECT_EQ(alice.find<ElidedLabel>(QStringLiteral("chat-subtitle"))->text(), "Messages from the Velmora team");
    // The system conversation offers neither "search" nor "media"; the remaining entries keep the
    // order they have in the group.
    EXPECT_EQ(valuesOf(chatMenuItems(*alice.state, system, true)),
              (QStringList{"mute", "lock", "favorite", "archive", "delete"}));
    EXPECT_TRUE(alice.find<ChatBackdrop>(QStringLiteral("chat-backdrop"))->wallpaper().isEmpty());

    // A group's title opens its information page.
    openChat(alice, group);
    QTest::mouseClick(alice.find(QStringLiteral("chat-title-area")), Qt::LeftButton);
    EXPECT_EQ(alice.root->router().currentPath(), QStringLiteral("/c/%1/info").arg(group));
    // Leaves the information page, so the next step starts from the conversation again.
    alice.root->router().pop();

    // The menu opens from its button and starts the search.
    openChat(alice, group);
    QTest::mouseClick(alice.find(QStringLiteral("chat-menu")), Qt::LeftButton);
    // The entries appear some time after the click, so clicking one without this wait could pass a
    // null widget to mouseClick().
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("chat-menu-search")) != nullptr; }));
    QTest::mouseClick(alice.find(QStringLiteral("chat-menu-search")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("chat-search-bar")) != nullptr; }));
}

TEST_F(ChatScreenClients, TheEncryptionMarkExplainsTheConversationsState) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    openChat(alice, id);
    auto *mark = alice.find<QToolButton>(QStringLiteral("chat-encryption"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->toolTip(), "End-to-end encryption available");

    // Not encrypted yet, every member has keys: the next message will be.
    QTest::mouseClick(mark, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("info-ok")) != nullptr; }));
    bool saysNext = false;
    // The whole window is searched, hidden labels are skipped, and just the end of the text is
    // compared because other words may come before that sentence.
    for (QLabel *label : alice.window->findChildren<QLabel *>())
        saysNext = saysNext || (label->isVisible() && label->text().endsWith("End-to-end encryption will apply from the next message."));
    EXPECT_TRUE(saysNext);
    // Closes the explanation before the typing begins.
    QTest::mouseClick(alice.find(QStringLiteral("info-ok")), Qt::LeftButton);

    typeAndSend(alice, QStringLiteral("Premier message chiffré"));
    ASSERT_TRUE(waitUntil([&] {
        // Looked up again at each poll and tested for null, so the check does not depend on the
        // button found earlier surviving the change of state.
        auto *on = alice.find<QToolButton>(QStringLiteral("chat-encryption"));
        return on && on->toolTip() == "End-to-end encrypted";
    }));
}

TEST_F(ChatScreenClients, TheMenuTogglesFavouriteAndDeletesTheChat) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 group = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Voile"));
    // Gives the chat something to lose; without a message the checks around deletion would prove
    // nothing.
    runTask(bob.state->sendText(group, QStringLiteral("Bienvenue")));
    ASSERT_TRUE(waitUntil([&] { return find(alice, group, QStringLiteral("Bienvenue")).has_value(); }));
    ASSERT_NE(openChat(alice, group, {420, 800}), nullptr);

    // Opens the menu and picks the entry whose object name ends in the given value. The menu is
    // opened anew for each choice. An ASSERT inside a lambda returns from the lambda alone, which
    // is why the callers check the outcome themselves.
    const auto choose = [&](const QString &item) {
        QTest::mouseClick(alice.find(QStringLiteral("chat-menu")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("chat-menu-") + item) != nullptr; }));
        QTest::mouseClick(alice.find(QStringLiteral("chat-menu-") + item), Qt::LeftButton);
    };
    choose(QStringLiteral("favorite"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->isFavorite(group); }));
    // The same entry takes the favourite back. The wait before it matters: the second click must
    // find the first change already in the state.
    choose(QStringLiteral("favorite"));
    ASSERT_TRUE(waitUntil([&] { return !alice.state->isFavorite(group); }));

    // Dismissed, nothing happens; confirmed, the chat is cleared and the screen leaves for the list.
    choose(QStringLiteral("delete"));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("confirm-cancel")) != nullptr; }));
    QTest::mouseClick(alice.find(QStringLiteral("confirm-cancel")), Qt::LeftButton);
    // No change is expected, so there is no condition to wait for; queued events are run instead,
    // giving an unwanted deletion the chance to show.
    QCoreApplication::processEvents();
    EXPECT_FALSE(alice.state->messages(group).isEmpty());
    choose(QStringLiteral("delete"));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("confirm-ok")) != nullptr; }));
    QTest::mouseClick(alice.find(QStringLiteral("confirm-ok")), Qt::LeftButton);
    // The arrival at the list is awaited first, and the messages must be gone by then.
    ASSERT_TRUE(waitUntil([&] { return alice.root->router().currentPath() == QLatin1String("/"); }));
    EXPECT_TRUE(alice.state->messages(group).isEmpty());
}
