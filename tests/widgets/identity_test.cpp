/*
 * Checks the widgets that show who a user is (avatar, name tag, plan line) along with the count
 * badge and the helpers of the password and email fields. Widgets that depend on application state
 * read it from a fake registered as the current KitState; a test changes the fake's fields, emits
 * changed() and looks at the widget again. The email tick runs on a hand-driven clock, so its
 * delay is tested to the millisecond without waiting.
 */
#include "fake_clock.h"
#include "fake_kit_state.h"
#include "run_task.h"

#include "api/me.h"
#include "toolkit/theme.h"
#include "widgets/account_level.h"
#include "widgets/avatar.h"
#include "widgets/common.h"
#include "widgets/count_badge.h"
#include "widgets/email_tick.h"
#include "widgets/level_tag.h"
#include "widgets/password_strength.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Registers the fake for the length of one test. The destructor body runs before the member is
// destroyed, so the current pointer is cleared while the state still exists. Declare it before the
// widgets, so that they are destroyed first.
struct InstalledState {
    FakeKitState state;
    InstalledState() { KitState::setCurrent(&state); }
    ~InstalledState() { KitState::setCurrent(nullptr); }
};

// Encodes a small one-colour image in memory, so the fake hands out bytes that really decode as a
// picture.
QByteArray pngOf(QColor color) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(AvatarInitials, TakesWholeGraphemesOfTheFirstTwoWords) {
    struct Case {
        const char *name;
        const char *initials;
    };
    // Words are split at spaces only, so "jean-luc" is one word, and a third word is ignored. Some
    // literals are cut before "D" because D is a hex digit: "\x81D" would be read as a single
    // escape.
    const Case cases[] = {
        {"  alice   martin  ", "AM"},
        {"Bob", "B"},
        {"", "?"},
        {"   ", "?"},
        {"\xC3\xA9lise", "\xC3\x89"},                        // precomposed é
        {"e\xCC\x81lise dupont", "E\xCC\x81" "D"},           // e + combining acute stays whole
        {"\xF0\x9F\x98\x80 smile", "\xF0\x9F\x98\x80S"},       // an emoji outside the BMP (a surrogate pair)
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB dev", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB" "D"},  // a ZWJ sequence
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},  // a flag: two regional indicators
        {"\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x99", "\xE6\x9D\x8E"},
        {"jean-luc picard riker", "JP"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(avatarInitials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;
}

TEST(AvatarColor, IsTheNamesHashWhateverTheUser) {
    struct Case {
        const char *name;
        int index;
    };
    // Expected indexes computed separately from the hash's definition.
    const Case cases[] = {{"Alice Martin", 3}, {"  Alice Martin  ", 3}, {"Bob", 1}, {"Zo\xC3\xAB Keller", 7},
                          {"\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x99", 4}, {"\xF0\x9F\x98\x80 Smile", 7}, {"", 1}};
    // Spaces around the name do not count: both spellings of Alice Martin give 3. The empty name
    // has an index too.
    for (const Case &c : cases)
        EXPECT_EQ(avatarColorIndex(QString::fromUtf8(c.name)), c.index) << c.name;
    // "Bob" has index 1 in the table above, so this pins the colour found at that index.
    EXPECT_EQ(avatarColor("Bob"), QColor(0xFF1B5E9B));
}

TEST(Avatar, LoadsThePictureOfTheStatesVersionOnceAndKeepsInitialsOtherwise) {
    InstalledState installed;
    FakeKitState &state = installed.state;
    state.pictures[7] = pngOf(Qt::red);
    // User 7 gets its version from the state. User 8 has none there, so value() returns 0 and the
    // version given to the avatar is used instead.
    state.avatarVersions[7] = 2;

    Avatar withPicture({.name = "Ann", .radius = 20, .userId = 7});
    EXPECT_TRUE(waitUntil([&] { return withPicture.hasPicture(); }, 2s));
    // The avatar is still alive and hears the signal, but the version is still 2, so the count
    // must stay at 1.
    Q_EMIT state.changed();  // the same version is not loaded again
    EXPECT_EQ(state.pictureLoads, 1);

    // A group without a conversation id shows its user's picture.
    Avatar group({.name = "Team", .radius = 20, .group = true, .userId = 7});
    // This second load goes through avatarBytes(), the only one of the two picture calls that
    // counts.
    EXPECT_TRUE(waitUntil([&] { return group.hasPicture(); }, 2s));

    // The given version serves when the state knows none; empty bytes leave the initials.
    Avatar given({.name = "Cy", .radius = 20, .userId = 8, .avatarVersion = 3});
    QCoreApplication::processEvents();
    // One load each for withPicture, group and given; the last one got empty bytes because no
    // picture is stored for user 8.
    EXPECT_EQ(state.pictureLoads, 3);
    EXPECT_FALSE(given.hasPicture());

    // With no version in the state or in the options, nothing is requested and the count stays at
    // 3.
    Avatar none({.name = "Di", .radius = 20, .userId = 9});
    EXPECT_EQ(state.pictureLoads, 3);
    // The width is twice the radius.
    EXPECT_EQ(none.width(), 40);
}

TEST(NameWithTag, ShowsTheStatesBadgeElseTheGivenOne) {
    InstalledState installed;
    installed.state.badges[5] = "team";
    const QFont font;
    NameWithTag fromState("Eve", font, 5, "vip");
    EXPECT_EQ(fromState.badge(), "team");
    // A tag's object name is made of the badge and the user id, so the lookup proves both.
    EXPECT_NE(fromState.findChild<LevelTag *>("tag-team-5"), nullptr);
    NameWithTag given("Eve", font, 6, "vip");
    EXPECT_EQ(given.badge(), "vip");
    NameWithTag plain("Eve", font, 6);
    EXPECT_TRUE(plain.badge().isEmpty());
    EXPECT_EQ(plain.findChild<LevelTag *>(), nullptr);
    // The tag follows the state.
    installed.state.badges[6] = "vip";
    Q_EMIT installed.state.changed();
    EXPECT_NE(plain.findChild<LevelTag *>("tag-vip-6"), nullptr);
    installed.state.badges.remove(6);
    Q_EMIT installed.state.changed();
    // The event loop has not run since the signal, so the tag must leave the child tree during
    // changed() itself: one merely waiting for deleteLater() would still be found.
    EXPECT_EQ(plain.findChild<LevelTag *>(), nullptr);
    LevelTag empty("", "", 11);
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
}

TEST(AccountLevel, PlanLineByStaffRoleAndPlan) {
    struct Case {
        const char *json;
        bool shown;
        const char *tag;
    };
    // An admin has no plan line at all, while a member on the free plan has a line without a tag.
    // A moderator is tagged "team" even on the free plan.
    const Case cases[] = {
        {R"("staff":"admin")", false, ""},
        {R"("staff":"member","plan":"vip")", true, "vip"},
        {R"("staff":"member","plan":"vip","plan_until":"2026-03-05T10:00:00Z")", true, "vip"},
        {R"("staff":"member","plan":"free")", true, ""},
        {R"("staff":"moderator","plan":"free")", true, "team"},
    };
    for (const Case &c : cases) {
        // The opening literal ends with a comma and the brace is added afterwards, so a fragment
        // must hold at least one field and no trailing comma.
        const std::string json = std::string(R"({"id":1,"email":"a@b.c","username":"a","display_name":"A","role":"user",)") +
                                 c.json + "}";
        const Me me = Me::fromJson(Json::parse(json));
        AccountLevel level(me);
        EXPECT_EQ(!level.text().isEmpty(), c.shown) << c.json;
        EXPECT_EQ(level.tag(), QString::fromLatin1(c.tag)) << c.json;
    }
}

TEST(PasswordStrengthBar, SegmentsAndColourFollowTheStrength) {
    QLineEdit field;
    PasswordStrengthBar bar(&field);
    EXPECT_TRUE(bar.isHidden());
    field.setText("abc");
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.level(), 0);
    // The weakest level still fills one segment, so the number of segments is not the level
    // itself: level 0 fills one and level 4 fills four.
    EXPECT_EQ(bar.filledSegments(), 1);
    EXPECT_EQ(bar.levelColor(), toolkit::Theme::current().color(toolkit::ColorRole::error));
    field.setText("Tq8#mZ2v!Lr9@xW4");
    EXPECT_EQ(bar.level(), 4);
    EXPECT_EQ(bar.filledSegments(), 4);
    EXPECT_EQ(bar.levelColor(), e2eeGreen(toolkit::Theme::current()));
}

TEST(PasswordField, StartsHiddenAndTogglesWithTheButton) {
    PasswordField field({.label = "Password", .strength = true});
    EXPECT_FALSE(field.revealed());
    auto *toggle = field.findChild<QAction *>("password-toggle");
    ASSERT_NE(toggle, nullptr);
    // Copied before the trigger, because the button's tooltip changes with the state of the field.
    const QString showTip = toggle->toolTip();
    toggle->trigger();
    EXPECT_TRUE(field.revealed());
    EXPECT_NE(toggle->toolTip(), showTip);
    EXPECT_NE(field.findChild<PasswordStrengthBar *>(), nullptr);
}

TEST(CountBadge, TextAndWinterLook) {
    EXPECT_EQ(countBadgeText(999), "999");
    // 999 is the highest count written in full.
    EXPECT_EQ(countBadgeText(1000), "999+");
    EXPECT_EQ(countBadgeText(123456), "999+");
    InstalledState installed;
    installed.state.season = true;
    EXPECT_TRUE(CountBadge(3, false).winter());
    EXPECT_FALSE(CountBadge(3, true).winter());  // a muted badge keeps its neutral colour

    auto *icon = new QWidget;
    icon->setFixedSize(24, 24);
    // A count of zero keeps the badge widget but hides it, so setCount(5) only has to bring it
    // back.
    CountBadgeOn on(0, icon);
    EXPECT_TRUE(on.badge()->isHidden());
    on.setCount(5);
    EXPECT_FALSE(on.badge()->isHidden());
    EXPECT_EQ(on.badge()->height(), 18);
}

TEST(EmailTick, ShowsFourHundredMillisecondsAfterTheLastChange) {
    FakeClock clock;
    QLineEdit prefilled("ann@example.com");
    // An address already in the field when the tick is made shows at once, with no wait.
    EXPECT_TRUE(EmailTick(&prefilled, clock).shown());

    QLineEdit field;
    EmailTick tick(&field, clock);
    EXPECT_FALSE(tick.shown());
    field.setText("ann@example.com");
    clock.advance(399ms);
    EXPECT_FALSE(tick.shown());
    field.setText("ann@example.co");  // a further keystroke restarts the wait
    clock.advance(300ms);
    field.setText("ann@example.com");
    // The wait starts anew with the last change. Counted from the change before it, 300 ms had
    // already passed, and the tick would appear 100 ms into this step.
    clock.advance(399ms);
    EXPECT_FALSE(tick.shown());
    clock.advance(1ms);
    EXPECT_TRUE(tick.shown());
    field.setText("ann@example.com");  // the same text changes nothing
    EXPECT_TRUE(tick.shown());
    // An address that is no longer valid hides the tick at once, and the second that follows shows
    // that no earlier wait is left to bring it back.
    field.setText("ann@");
    EXPECT_FALSE(tick.shown());
    clock.advance(1s);
    EXPECT_FALSE(tick.shown());
}
