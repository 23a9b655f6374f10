// When a new message or a reaction raises a desktop notification, and how.
#include "state/device_settings.h"
#include "state/notify_decision.h"

#include "fake_clock.h"
#include "qt_printers.h"

#include "storage/preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Begins with the default facts and sets just the conversation's kind, so each case below changes
// no more than what its name says. The tables rely on those defaults letting a notice through:
// facts(direct) alone is expected to give a plain one.
NoticeFacts facts(std::optional<QString> kind) {
    NoticeFacts value;
    value.conversationKind = std::move(kind);
    return value;
}

const auto direct = QStringLiteral("direct");
const auto group = QStringLiteral("group");
// A kind that is neither direct nor group: with both of those switches off it still notifies.
const auto systemKind = QStringLiteral("system");

// Switches that stop a notice win over those that change its style: muted and quiet together give
// no notice, not a silent one. The first flag of the style is set by private previews or by a
// locked app, the second by quiet hours. The reactions switch has no effect on messages.
TEST(NotifyDecision, MessagesFollowTheSwitchesInOrder) {
    const NoticeStyle plain{false, false};
    const struct {
        const char *name;
        NoticeFacts facts;
        // Empty means no notification at all, unlike a style with both flags false, which is an
        // ordinary one.
        std::optional<NoticeStyle> expected;
    } cases[] = {
        {"direct", facts(direct), plain},
        {"unknown conversation", facts(std::nullopt), plain},
        {"muted", [] { auto f = facts(direct); f.muted = true; return f; }(), std::nullopt},
        {"all off", [] { auto f = facts(direct); f.notificationsOff = true; return f; }(), std::nullopt},
        {"direct off", [] { auto f = facts(direct); f.direct = false; return f; }(), std::nullopt},
        {"direct off, group", [] { auto f = facts(group); f.direct = false; return f; }(), plain},
        {"groups off", [] { auto f = facts(group); f.groups = false; return f; }(), std::nullopt},
        {"groups off, system", [] { auto f = facts(systemKind); f.groups = false; f.direct = false; return f; }(),
         plain},
        {"both off, unknown", [] { auto f = facts(std::nullopt); f.groups = false; f.direct = false; return f; }(),
         plain},
        {"reactions off", [] { auto f = facts(direct); f.reactions = false; return f; }(), plain},
        {"private", [] { auto f = facts(direct); f.privatePreviews = true; return f; }(), NoticeStyle{true, false}},
        {"locked", [] { auto f = facts(group); f.locked = true; return f; }(), NoticeStyle{true, false}},
        {"quiet", [] { auto f = facts(direct); f.quiet = true; return f; }(), NoticeStyle{false, true}},
        {"muted and quiet", [] { auto f = facts(direct); f.quiet = true; f.muted = true; return f; }(), std::nullopt},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(messageNotice(entry.facts), entry.expected) << entry.name;
}

// Differs from messages in two places: an unknown conversation gives nothing, and the direct
// switch does not hold a reaction back. Mute, the general switch and the style flags act as they
// do for messages.
TEST(NotifyDecision, OnlySomeoneElsesReactionToMyMessageNotifies) {
    const NoticeStyle plain{false, false};
    const struct {
        const char *name;
        NoticeFacts facts;
        // Both must be true for a notice; each is turned off alone in one case.
        bool byOther, onMine;
        std::optional<NoticeStyle> expected;
    } cases[] = {
        {"other on mine", facts(direct), true, true, plain},
        {"my own reaction, from another device", facts(direct), false, true, std::nullopt},
        {"other on someone else's", facts(group), true, false, std::nullopt},
        {"unknown conversation", facts(std::nullopt), true, true, std::nullopt},
        {"reactions off", [] { auto f = facts(direct); f.reactions = false; return f; }(), true, true, std::nullopt},
        {"all off", [] { auto f = facts(direct); f.notificationsOff = true; return f; }(), true, true, std::nullopt},
        {"muted", [] { auto f = facts(direct); f.muted = true; return f; }(), true, true, std::nullopt},
        {"direct off", [] { auto f = facts(direct); f.direct = false; return f; }(), true, true, plain},
        {"locked", [] { auto f = facts(direct); f.locked = true; return f; }(), true, true, NoticeStyle{true, false}},
        {"private, quiet", [] { auto f = facts(group); f.privatePreviews = true; f.quiet = true; return f; }(), true,
         true, NoticeStyle{true, true}},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(reactionNotice(entry.facts, entry.byOther, entry.onMine), entry.expected) << entry.name;
}

class QuietHours : public ::testing::Test {
protected:
    QuietHours() : prefs(Preferences::openFile(dir.filePath(QStringLiteral("p.ini")))), settings(*prefs, [] {}, clock) {}

    // Members are built in the order declared, whatever the constructor's list says: the directory
    // before the file opened in it, the preferences and the clock before the settings that use
    // them. Destruction runs the other way, so the directory goes last.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    FakeClock clock;
    DeviceSettings settings;
};

TEST_F(QuietHours, AreDecidedInTheLocalZoneAcrossMidnight) {
    settings.setQuietHours(true);
    // Times are minutes since local midnight: 1320 to 420. A start later than the end makes the
    // span run over midnight.
    settings.setQuietTimes(22 * 60, 7 * 60);
    const QTimeZone paris("Europe/Paris");
    const QTimeZone newYork("America/New_York");
    // The January date fixes the offsets, Paris at UTC+1 and New York at UTC-5. A summer date
    // would shift the local times noted beside the cases by an hour.
    const auto utc = [](int hour, int minute) { return QDateTime(QDate(2026, 1, 15), QTime(hour, minute), Qt::UTC); };
    const struct {
        QDateTime now;
        QTimeZone zone;
        bool quiet;
    } cases[] = {
        {utc(20, 59), paris, false},  // 21:59 in Paris
        {utc(21, 0), paris, true},    // 22:00
        {utc(23, 30), paris, true},   // 00:30, past midnight
        {utc(5, 59), paris, true},    // 06:59
        {utc(6, 0), paris, false},    // 07:00
        {utc(21, 0), newYork, false}, // 16:00 in New York
        {utc(3, 0), newYork, true},   // 22:00
        {utc(11, 59), newYork, true}, // 06:59
        {utc(12, 0), newYork, false}, // 07:00, the end
    };
    // The start belongs to the span and the end does not: 22:00 is quiet, 07:00 is not.
    for (const auto &[now, zone, quiet] : cases) {
        EXPECT_EQ(quietNow(settings, now, zone), quiet) << now.toString(Qt::ISODate).toStdString() << zone.id().data();
    }

    // A span inside one day.
    settings.setQuietTimes(13 * 60, 14 * 60);
    // 13:30 in Paris is minute 810, inside 780 to 840; the next check lands on 840, the excluded
    // end.
    EXPECT_TRUE(quietNow(settings, utc(12, 30), paris));
    EXPECT_FALSE(quietNow(settings, utc(13, 0), paris));
    // Equal ends, or the switch off: never quiet.
    settings.setQuietTimes(600, 600);
    // 10:00 in Paris is minute 600, exactly on both ends.
    EXPECT_FALSE(quietNow(settings, utc(9, 0), paris));
    // The night span is put back first, so that the switch alone explains the result: 23:30 UTC
    // was quiet above with these times.
    settings.setQuietTimes(22 * 60, 7 * 60);
    settings.setQuietHours(false);
    EXPECT_FALSE(quietNow(settings, utc(23, 30), paris));
}

TEST_F(QuietHours, FollowTheSystemZone) {
    settings.setQuietHours(true);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Hour and minute come from the one instant that is also passed below, so a minute that turns
    // during the test changes nothing.
    const int minute = now.toLocalTime().time().hour() * 60 + now.toLocalTime().time().minute();
    // Quiet for the next minutes of the system's own day, whatever its zone.
    settings.setQuietTimes(minute, (minute + 5) % 1440);
    EXPECT_TRUE(quietNow(settings, now));
    // Now lies five minutes before this span. The modulo keeps both ends inside the day: at 23:58,
    // minute 1438, the span is 3 to 8.
    settings.setQuietTimes((minute + 5) % 1440, (minute + 10) % 1440);
    EXPECT_FALSE(quietNow(settings, now));
}

} // namespace
