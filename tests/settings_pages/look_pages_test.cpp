#include "settings_pages_fixture.h"

#include "fake_file_dialogs.h"

#include "screens/chat/chat_look.h"
#include "screens/root/build_theme.h"
#include "screens/settings/appearance/appearance_settings_page.h"
#include "screens/settings/chats/chats_settings_page.h"
#include "screens/settings/chats/quick_reactions_page.h"
#include "screens/settings/chats/text_size_page.h"
#include "screens/settings/chats/wallpaper_page.h"
#include "screens/settings/conversation/chat_notifications_page.h"
#include "screens/settings/conversation/ephemeral_page.h"
#include "screens/settings/notifications/notification_labels.h"
#include "screens/settings/notifications/notification_settings_page.h"
#include "screens/settings/notifications/quiet_hours_page.h"
#include "screens/settings/permissions/permissions_page.h"
#include "state/device_settings.h"
#include "state/notify_decision.h"

#include <QSlider>
#include <QTemporaryDir>
#include <QTimeEdit>

namespace {

using LookPagesTest = SettingsPagesTest;

// What the notification decision sees of the device for a direct message.
NoticeFacts directMessage(AppState &state) {
    NoticeFacts facts;
    facts.notificationsOff = state.notifOff();
    facts.direct = state.device().notifyDirect();
    facts.groups = state.device().notifyGroups();
    facts.conversationKind = QStringLiteral("direct");
    return facts;
}

bool enabled(QWidget *widget) { return widget && widget->isEnabled(); }

} // namespace

// Turning notifications off disables what depends on them and keeps the
// quiet hours and the launch at log-in usable; the per-kind switch acts on
// the notification decision.
TEST_F(LookPagesTest, NotificationSwitchesReachTheDecision) {
    open(new NotificationSettingsPage(*state));
    ASSERT_TRUE(messageNotice(directMessage(*state)).has_value());
    click("notify_direct");
    ASSERT_TRUE(waitUntil([&] { return !state->device().notifyDirect(); }));
    EXPECT_FALSE(messageNotice(directMessage(*state)).has_value());

    click("notif-enabled");
    ASSERT_TRUE(waitUntil([&] { return state->notifOff(); }));
    for (const char *key : {"notif-private", "notify_direct", "notify_groups", "notify_reactions", "notify_sound"})
        EXPECT_FALSE(enabled(find(key))) << key;
    EXPECT_TRUE(enabled(find("quiet_hours")));
    ASSERT_TRUE(waitUntil([&] { return enabled(find("autostart")); }));
}

// The launch at log-in writes the desktop's autostart entry and reads it back.
TEST_F(LookPagesTest, AutostartWritesTheEntry) {
    QTemporaryDir config;
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    auto *page = open(new NotificationSettingsPage(*state));
    ASSERT_TRUE(waitUntil([&] { return page->launchAtStartup().has_value(); }));
    EXPECT_FALSE(*page->launchAtStartup());
    click("autostart");
    ASSERT_TRUE(waitUntil([&] { return page->launchAtStartup() == true; }));
    EXPECT_TRUE(QFile::exists(config.path() + QStringLiteral("/autostart")) &&
                !QDir(config.path() + QStringLiteral("/autostart")).isEmpty());
    qputenv("XDG_CONFIG_HOME", before);
}

// The sound sheet stores a new sound; the system sound and "none" label as such.
TEST_F(LookPagesTest, SoundIsChosenFromTheSheet) {
    open(new NotificationSettingsPage(*state));
    click("notify_sound");
    click("sound-chime");
    ASSERT_TRUE(waitUntil([&] { return state->device().notifySound() == QLatin1String("chime"); }));
    EXPECT_EQ(soundLabel(QStringLiteral("en"), {}), l10n::trLang(QStringLiteral("en"), QStringLiteral("sound_system")));
    EXPECT_EQ(soundLabel(QStringLiteral("en"), QStringLiteral("none")),
              l10n::trLang(QStringLiteral("en"), QStringLiteral("notif_sound_none")));
}

// Quiet hours: off, the time rows cannot be used; on, a start equal to the
// end is refused and a new start is stored and acts on the decision.
TEST_F(LookPagesTest, QuietHoursAreSetThroughTheTimePicker) {
    open(new QuietHoursPage(*state));
    EXPECT_FALSE(enabled(find("quiet-from")));
    click("quiet-on");
    ASSERT_TRUE(waitUntil([&] { return state->device().quietHours() && enabled(find("quiet-from")); }));

    const auto pickStart = [&](QTime time) {
        click("quiet-from");
        auto *field = find<QTimeEdit>("time-field");
        ASSERT_NE(field, nullptr);
        field->setTime(time);
        click("time-ok");
    };
    freshSnacks();
    pickStart(QTime(7, 0));
    EXPECT_TRUE(snackShows(tr("quiet_same")));
    EXPECT_EQ(state->device().quietFrom(), DeviceSettings::defaultQuietFrom);

    pickStart(QTime(11, 30));
    ASSERT_TRUE(waitUntil([&] { return state->device().quietFrom() == 11 * 60 + 30; }));
    EXPECT_EQ(state->device().quietTo(), DeviceSettings::defaultQuietTo);
    EXPECT_TRUE(state->device().quietAt(QTime(12, 0)));
}

TEST(NotificationLabels, ClockTextsFollowTheLanguage) {
    EXPECT_EQ(clockText(QStringLiteral("fr"), 1320), QStringLiteral("22:00"));
    EXPECT_EQ(clockText(QStringLiteral("de"), 420), QStringLiteral("07:00"));
    if (!uses24HourClock(QStringLiteral("en"))) {
        EXPECT_EQ(clockText(QStringLiteral("en"), 1320), QStringLiteral("10:00 PM"));
    }
}

// The theme segments and the swatches change the state, and the theme that
// the root view builds from it.
TEST_F(LookPagesTest, ThemeAndAccentReachTheTheme) {
    open(new AppearanceSettingsPage(*state));
    EXPECT_TRUE(find<QAbstractButton>("accent-blue")->isChecked());
    click("accent-red");
    ASSERT_TRUE(waitUntil([&] { return state->accent() == AccentColor::red; }));
    EXPECT_TRUE(find<QAbstractButton>("accent-red")->isChecked());
    EXPECT_NE(buildTheme(false, state->accent(), false).color(toolkit::ColorRole::primary),
              buildTheme(false, AccentColor::blue, false).color(toolkit::ColorRole::primary));

    click("theme-dark");
    ASSERT_TRUE(waitUntil([&] { return state->themeMode() == ThemeMode::dark; }));
    click("theme-dark");
    EXPECT_EQ(state->themeMode(), ThemeMode::dark);
    EXPECT_TRUE(find<QAbstractButton>("theme-dark")->isChecked());

    click("reduce-motion");
    ASSERT_TRUE(waitUntil([&] { return state->device().reduceMotion(); }));
    EXPECT_TRUE(buildTheme(true, state->accent(), state->device().reduceMotion()).reduceMotion());
}

// The preview follows the slider at once; the scale is stored only on release.
TEST_F(LookPagesTest, TextSizeIsStoredOnRelease) {
    auto *page = open(new TextSizePage(*state));
    auto *slider = find<QSlider>("text-size");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 1);
    slider->setSliderDown(true);
    slider->setValue(3);
    EXPECT_DOUBLE_EQ(page->scale(), 1.3);
    auto *scale = page->findChild<ChatTextScale *>();
    ASSERT_NE(scale, nullptr);
    EXPECT_DOUBLE_EQ(scale->factor(), 1.3);
    EXPECT_DOUBLE_EQ(state->device().textScale(), 1.0);
    slider->setSliderDown(false);
    EXPECT_DOUBLE_EQ(state->device().textScale(), 1.3);
}

// A colour tile becomes the conversations' wallpaper and is marked.
TEST_F(LookPagesTest, WallpaperTileReachesTheBackdrop) {
    open(new WallpaperPage(*state));
    click("wallpaper-color:slate");
    ASSERT_TRUE(waitUntil([&] { return state->device().wallpaper() == QLatin1String("color:slate"); }));
    EXPECT_TRUE(find<QAbstractButton>("wallpaper-color:slate")->isChecked());
    ChatBackdrop backdrop(*state, true, new QWidget);
    EXPECT_EQ(backdrop.wallpaper(), QStringLiteral("color:slate"));
}

// A picked file that is no picture leaves the wallpaper as it was and says so.
TEST_F(LookPagesTest, PickedFileThatIsNoPictureIsRefused) {
    open(new WallpaperPage(*state));
    if (!find("wallpaper-photo"))
        GTEST_SKIP() << "no local store";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("notes.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    FakeFileDialogs dialogs;
    dialogs.chosen = {path};
    freshSnacks();
    click("wallpaper-photo");
    EXPECT_TRUE(snackShows(tr("err_invalid_image")));
    EXPECT_TRUE(state->device().wallpaper().isEmpty());
}

// Choosing for position 0 the emoji at position 3 swaps them and makes the
// choice the user's own; the automatic switch removes it again.
TEST_F(LookPagesTest, QuickReactionsSwapAndReturnToAutomatic) {
    const QStringList shown{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                            QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")};
    EXPECT_EQ(withReaction(shown, 0, QStringLiteral("d")),
              (QStringList{QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a"),
                           QStringLiteral("e"), QStringLiteral("f")}));
    EXPECT_EQ(withReaction(shown, 1, QStringLiteral("z")).at(1), QStringLiteral("z"));

    open(new QuickReactionsPage(*state));
    ASSERT_NE(find("reaction-5"), nullptr);
    click("reactions-auto");
    ASSERT_TRUE(waitUntil([&] { return state->device().quickReactions().has_value(); }));
    EXPECT_EQ(state->device().quickReactions()->size(), 6);
    click("reactions-auto");
    ASSERT_TRUE(waitUntil([&] { return !state->device().quickReactions().has_value(); }));
}

// The chats page shows the footer for an unknown archive choice and the
// typing key when Enter does not send.
TEST_F(LookPagesTest, ChatsPageFollowsTheChoices) {
    open(new ChatsSettingsPage(*state));
    EXPECT_EQ(find("chats-keep_archived"), nullptr);
    click("chats-enter_sends");
    ASSERT_TRUE(waitUntil([&] { return !state->device().enterSends(); }));
    EXPECT_EQ(find("settings-swipe"), nullptr);
    EXPECT_NE(find("chats-gif_autoplay"), nullptr);
    EXPECT_EQ(find("chats-hd_videos"), nullptr);
}

// The permissions page: none missing, one, then two with the fix-first button.
TEST_F(LookPagesTest, PermissionsToFix) {
    std::vector<AppPermission> permissions;
    QStringList fixed;
    PermissionSource source{[&]() -> QCoro::Task<std::vector<AppPermission>> {
                                std::vector<AppPermission> answer = permissions;
                                co_return answer;
                            },
                            [&](QString id) -> QCoro::Task<> {
                                fixed.append(id);
                                co_return;
                            }};
    auto *page = open(new PermissionsPage(*state, source));
    EXPECT_EQ(find("perm-fix-first"), nullptr);
    permissions = {{QStringLiteral("camera"), true, false}, {QStringLiteral("microphone"), false, false},
                   {QStringLiteral("notifications"), true, true}};
    stack->pop();
    page = open(new PermissionsPage(*state, source));
    ASSERT_TRUE(waitUntil([&] { return page->permissions().size() == 3; }));
    EXPECT_EQ(find("perm-fix-notifications"), nullptr);
    ASSERT_NE(find("perm-fix-first"), nullptr);
    click("perm-fix-first");
    ASSERT_TRUE(waitUntil([&] { return fixed == QStringList{QStringLiteral("camera")}; }));
    permissions.erase(permissions.begin());
    clock.advance(std::chrono::milliseconds(800));
    ASSERT_TRUE(waitUntil([&] { return page->permissions().size() == 2; }));
    EXPECT_EQ(find("perm-fix-first"), nullptr);
    EXPECT_NE(find("perm-fix-microphone"), nullptr);
}

// A conversation that the state does not hold gives empty pages.
TEST_F(LookPagesTest, MissingConversationGivesEmptyPages) {
    open(new ChatNotificationsPage(*state, 987654));
    EXPECT_EQ(find("chat-mute"), nullptr);
    stack->pop();
    open(new EphemeralPage(*state, 987654));
    EXPECT_EQ(find("ephemeral-delay"), nullptr);
}

// A direct conversation: dismissing the mute sheet leaves it unmuted; a
// week mutes it until a date the switch names; the disappearing time is
// chosen from the sheet, and the current one again sends nothing.
TEST_F(LookPagesTest, OneConversationsMuteAndDisappearingTime) {
    const qint64 bob = service.createUser(QStringLiteral("bob"));
    service.people().connect(userId, bob);
    const qint64 chat = runTask(state->openDirect(bob));
    open(new ChatNotificationsPage(*state, chat));
    click("chat-mute");
    ASSERT_NE(find("mute-604800"), nullptr);
    overlays->dismissTop();
    flushEvents();
    EXPECT_FALSE(state->isMuted(chat));
    click("chat-mute");
    click("mute-604800");
    ASSERT_TRUE(waitUntil([&] { return state->isMuted(chat); }));
    stack->pop();

    open(new EphemeralPage(*state, chat));
    ASSERT_TRUE(enabled(find("ephemeral-delay")));
    click("ephemeral-delay");
    click("ephemeral-86400");
    ASSERT_TRUE(waitUntil([&] { return state->conversations().at(chat).ephemeralSeconds == 86400; }));
    const std::size_t before = requests("PUT", QStringLiteral("/api/conversations/%1/ephemeral").arg(chat));
    EXPECT_EQ(before, 1u);
    click("ephemeral-delay");
    click("ephemeral-86400");
    flushEvents();
    EXPECT_EQ(requests("PUT", QStringLiteral("/api/conversations/%1/ephemeral").arg(chat)), before);
}
