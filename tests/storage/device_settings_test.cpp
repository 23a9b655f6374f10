/*
 * Checks how a DeviceSettings object reads and writes a preferences file kept in a temporary
 * folder. Several cases store raw values straight through _preferences and read them back with the
 * getters, which shows that a getter looks at the store on each call and falls back to its default
 * when the stored type or range is wrong. Others go through the setters and count the change
 * callback in _changes, or use the fake clock to pin a stored time. GoogleTest builds a new
 * fixture for each test, so neither values nor counts carry over.
 */
#include "fake_clock.h"
#include "run_task.h"
#include "state/device_settings.h"
#include "storage/preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <variant>

namespace {

class DeviceSettingsTest : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so no test goes on to
    // dereference a null _preferences.
    void SetUp() override {
        ASSERT_TRUE(_folder.isValid());
        _preferences = Preferences::openFile(_folder.filePath(QStringLiteral("preferences.json")));
    }
    // Each call gives a new object over the same preferences, clock and counter. Its callback
    // captures this, so it must not be called once the fixture is gone.
    DeviceSettings settings() {
        return DeviceSettings(*_preferences, [this] { ++_changes; }, _clock);
    }

    // Declared before _preferences and so destroyed after it: the folder still exists while the
    // preferences are torn down.
    QTemporaryDir _folder;
    std::unique_ptr<Preferences> _preferences;
    FakeClock _clock;
    int _changes = 0;
};

// Takes each flag through three states: absent, holding text, and holding a bool. The bool stored
// is the opposite of the default, since an equal one could not be told from the fallback.
TEST_F(DeviceSettingsTest, FlagsReadTheirDefaultsAndTheirStoredValues) {
    struct Flag {
        const char *key;
        bool fallback;
        // A pointer to the getter lets one loop call them all. The call needs its own parentheses,
        // as in (device.*flag.get)(), because the call operator binds tighter than .* does.
        bool (DeviceSettings::*get)() const;
    };
    const Flag flags[] = {
        {"quiet_hours", false, &DeviceSettings::quietHours},
        {"notify_direct", true, &DeviceSettings::notifyDirect},
        {"notify_groups", true, &DeviceSettings::notifyGroups},
        {"notify_reactions", true, &DeviceSettings::notifyReactions},
        {"call_low_data", false, &DeviceSettings::callLowData},
        {"call_relay", false, &DeviceSettings::callRelay},
        {"gallery_save", false, &DeviceSettings::saveToGallery},
        {"hide_content", false, &DeviceSettings::hideContent},
        {"reduce_motion", false, &DeviceSettings::reduceMotion},
        {"private_keyboard", false, &DeviceSettings::privateKeyboard},
        {"key_change_notes", true, &DeviceSettings::keyChangeNotes},
        {"icon_badge", true, &DeviceSettings::iconBadge},
        {"hd_videos", false, &DeviceSettings::hdVideos},
        {"enter_sends", true, &DeviceSettings::enterSends},
        {"gif_autoplay", true, &DeviceSettings::gifAutoplay},
    };
    auto device = settings();
    for (const Flag &flag : flags) {
        const QString key = QString::fromLatin1(flag.key);
        EXPECT_EQ((device.*flag.get)(), flag.fallback) << flag.key;
        _preferences->setString(key, QStringLiteral("yes"));
        EXPECT_EQ((device.*flag.get)(), flag.fallback) << flag.key << " holding text";
        _preferences->setBool(key, !flag.fallback);
        EXPECT_EQ((device.*flag.get)(), !flag.fallback) << flag.key;
    }
}

TEST_F(DeviceSettingsTest, ValuesOutsideTheirRangeReadAsTheDefault) {
    using Stored = std::variant<qint64, double, QString, QStringList>;
    struct Case {
        const char *key;
        Stored stored;
        // A predicate instead of an expected value, because the getters under test return
        // different types.
        std::function<bool(const DeviceSettings &)> readsAsDefault;
    };
    const QStringList five = {"a", "b", "c", "d", "e"};
    // Times are minutes of the day, 0 to 1439, so 1440 is the first value past the end; the
    // defaults 420 and 1320 are 7:00 and 22:00. The text "600" would be in range as a number, so
    // that row shows that text is not converted. The reaction lists hold five and seven items, one
    // either side of the six that are accepted.
    const Case cases[] = {
        {"quiet_to", qint64(1440), [](const auto &s) { return s.quietTo() == 420; }},
        {"quiet_to", qint64(-5), [](const auto &s) { return s.quietTo() == 420; }},
        {"quiet_from", qint64(1440), [](const auto &s) { return s.quietFrom() == 1320; }},
        {"quiet_from", QStringLiteral("600"), [](const auto &s) { return s.quietFrom() == 1320; }},
        {"notify_sound", QStringLiteral("bell"), [](const auto &s) { return s.notifySound().isEmpty(); }},
        {"text_scale", 1.2, [](const auto &s) { return s.textScale() == 1.0; }},
        {"quick_reactions", five, [](const auto &s) { return !s.quickReactions(); }},
        {"quick_reactions", five + QStringList{"f", "g"}, [](const auto &s) { return !s.quickReactions(); }},
        {"wallpaper", QStringLiteral("color:teal"), [](const auto &s) { return s.wallpaper().isEmpty(); }},
        {"wallpaper", QStringLiteral("sunset"), [](const auto &s) { return s.wallpaper().isEmpty(); }},
    };
    auto device = settings();
    for (const Case &item : cases) {
        const QString key = QString::fromLatin1(item.key);
        std::visit(
            [&](const auto &value) {
                using T = std::decay_t<decltype(value)>;
                // Stores each value through the setter for its own type, so the getter meets
                // exactly the type named in the row. The last branch takes whatever is left, today
                // only QStringList; a type added to Stored needs a branch of its own before it.
                if constexpr (std::is_same_v<T, qint64>)
                    _preferences->setInt(key, value);
                else if constexpr (std::is_same_v<T, double>)
                    _preferences->setDouble(key, value);
                else if constexpr (std::is_same_v<T, QString>)
                    _preferences->setString(key, value);
                else
                    _preferences->setStringList(key, value);
            },
            item.stored);
        EXPECT_TRUE(item.readsAsDefault(device)) << item.key;
        // Several rows share a key, so each clears its value and none leans on what an earlier row
        // stored.
        _preferences->remove(key);
    }
}

// Covers the defaults first, then values that must come back unchanged through the same object
// that set them.
TEST_F(DeviceSettingsTest, ValidChoicesReadAsStored) {
    auto device = settings();
    EXPECT_EQ(device.notifySound(), QString());
    EXPECT_EQ(device.textScale(), 1.0);
    EXPECT_FALSE(device.quickReactions());
    EXPECT_EQ(device.wallpaper(), QString());

    device.setNotifySound(QStringLiteral("none"));
    EXPECT_EQ(device.notifySound(), QStringLiteral("none"));
    device.setTextScale(1.15);
    EXPECT_EQ(device.textScale(), 1.15);
    const QStringList six = {"👍", "❤️", "😂", "😮", "😢", "🙏"};
    device.setQuickReactions(six);
    EXPECT_EQ(device.quickReactions(), six);
    // Setting no list removes the key, so the getter is back to its unset state and not at an
    // empty list.
    device.setQuickReactions(std::nullopt);
    EXPECT_FALSE(_preferences->contains(QStringLiteral("quick_reactions")));
    // Three accepted forms: a known name after the color: prefix, the word photo, and a plain name
    // such as dunes.
    for (const QString &wallpaper : {QStringLiteral("color:plum"), QStringLiteral("photo"), QStringLiteral("dunes")}) {
        device.setWallpaper(wallpaper);
        EXPECT_EQ(device.wallpaper(), wallpaper);
    }
    // One call writes both ends of the span and counts as one change.
    device.setQuietTimes(480, 1020);
    EXPECT_EQ(device.quietFrom(), 480);
    EXPECT_EQ(device.quietTo(), 1020);
    // One call each for sound, scale and quiet times, two for reactions and three for wallpapers:
    // 1 + 1 + 1 + 2 + 3 = 8.
    EXPECT_EQ(_changes, 8);
}

TEST_F(DeviceSettingsTest, EverySetterNotifiesOnceAfterTheWrite) {
    auto device = settings();
    bool sawWrite = false;
    // The callback reads the flag through a second object over the same preferences. The flag is
    // false by default, so sawWrite turns true only if the value was stored before the callback
    // ran.
    DeviceSettings watched(*_preferences, [&] { sawWrite = device.callRelay(); }, _clock);
    watched.setCallRelay(true);
    EXPECT_TRUE(sawWrite);

    // The call relay flag is already true from the step above, so its row also shows that a setter
    // notifies when the value stays the same.
    const std::function<void(DeviceSettings &)> setters[] = {
        [](auto &s) { s.setQuietHours(true); },       [](auto &s) { s.setQuietTimes(1, 2); },
        [](auto &s) { s.setNotifyDirect(false); },    [](auto &s) { s.setNotifyGroups(false); },
        [](auto &s) { s.setNotifyReactions(false); }, [](auto &s) { s.setNotifySound("drop"); },
        [](auto &s) { s.setCallLowData(true); },      [](auto &s) { s.setCallRelay(true); },
        [](auto &s) { s.setSaveToGallery(true); },    [](auto &s) { s.setWallpaper("silk"); },
        [](auto &s) { s.setReduceMotion(true); },     [](auto &s) { s.setKeyChangeNotes(false); },
        [](auto &s) { s.setQuickReactions({}); },     [](auto &s) { s.setTextScale(0.9); },
        [](auto &s) { s.setIconBadge(false); },       [](auto &s) { s.setHdVideos(true); },
        [](auto &s) { s.setEnterSends(false); },      [](auto &s) { s.setGifAutoplay(false); },
    };
    for (const auto &set : setters) {
        // Taken afresh for each setter, so one that notifies twice or not at all does not upset
        // the checks after it.
        const int before = _changes;
        set(device);
        EXPECT_EQ(_changes, before + 1);
    }
}

TEST_F(DeviceSettingsTest, QuietHours) {
    auto device = settings();
    EXPECT_FALSE(device.quietAt(QTime(23, 0))) << "quiet hours are off by default";
    device.setQuietHours(true);
    // With no times stored the span runs from 22:00 to 7:00, across midnight. Its start is inside
    // and its end outside: 6:59:59 is quiet, 7:00 is not.
    for (const auto &[time, quiet] : {std::pair{QTime(22, 0), true}, std::pair{QTime(6, 59, 59), true},
                                      std::pair{QTime(7, 0), false}, std::pair{QTime(21, 59), false}})
        EXPECT_EQ(device.quietAt(time), quiet) << time.toString().toStdString();

    // 480 to 1020 is 8:00 to 17:00, a span within one day. The same rule for the ends holds: 8:00
    // is quiet, 17:00 is not.
    device.setQuietTimes(480, 1020);
    EXPECT_TRUE(device.quietAt(QTime(8, 0)));
    EXPECT_FALSE(device.quietAt(QTime(17, 0)));

    // Equal ends make an empty span and not a whole day: even 10:00, which is minute 600 itself,
    // is not quiet.
    device.setQuietTimes(600, 600);
    EXPECT_FALSE(device.quietAt(QTime(10, 0)));
}

TEST_F(DeviceSettingsTest, GalleryStartsWhenSavingIsTurnedOn) {
    auto device = settings();
    // Until saving is first turned on the start lies far in the future.
    EXPECT_EQ(device.galleryFrom(), QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC));
    device.setSaveToGallery(true);
    const QDateTime turnedOn = _clock.now();
    EXPECT_EQ(device.galleryFrom(), turnedOn);
    // Moves time on, since a start wrongly rewritten when saving is turned off would otherwise
    // equal turnedOn and go unnoticed.
    _clock.advance(std::chrono::hours(1));
    device.setSaveToGallery(false);
    EXPECT_EQ(device.galleryFrom(), turnedOn) << "turning it off keeps the start";
}

TEST_F(DeviceSettingsTest, ApplyScreenHandsHideContentToScreenPrivacy) {
    QList<bool> handed;
    // A coroutine lambda reaches its captures through the lambda object, so it is kept in a named
    // local that outlives both tasks.
    const auto screenPrivacy = [&handed](bool hide) -> QCoro::Task<> {
        handed.append(hide);
        co_return;
    };
    auto device = settings();
    runTask(device.applyScreen(screenPrivacy));
    // Stored behind the settings object, so the second run shows that the flag is read when
    // applyScreen is called. It also leaves _changes at 0, as no setter is involved.
    _preferences->setBool(QStringLiteral("hide_content"), true);
    runTask(device.applyScreen(screenPrivacy));
    EXPECT_EQ(handed, (QList<bool>{false, true}));
    EXPECT_EQ(_changes, 0);
}

TEST_F(DeviceSettingsTest, WallpaperColorsByTheme) {
    EXPECT_EQ(DeviceSettings::wallpaperColor(QStringLiteral("color:plum"), true), 0xFF2A1A2Eu);
    EXPECT_EQ(DeviceSettings::wallpaperColor(QStringLiteral("color:night"), false), 0xFFF7F8FAu);
    // Both an unknown colour name and a wallpaper without the color: prefix give no colour, though
    // dunes is a valid wallpaper.
    EXPECT_FALSE(DeviceSettings::wallpaperColor(QStringLiteral("color:teal"), true));
    EXPECT_FALSE(DeviceSettings::wallpaperColor(QStringLiteral("dunes"), true));
}

} // namespace
