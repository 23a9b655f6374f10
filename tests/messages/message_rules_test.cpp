/*
 * Checks the plain rules behind the conversation screens without a window or a service: how far a
 * bubble follows a drag and when the drag triggers, which receipt group a member falls in, how a
 * message's times, file and protection are worded, and how a pick list toggles. A swipe runs as
 * start, some update calls, then end, with springBack moving the bubble home afterwards. The other
 * tests build model values by hand, partly through the member helper, and compare what the
 * functions return. Cases in tables carry a text that names the one that failed.
 */
#include "screens/chat/list/swipe_to_act.h"
#include "screens/chat_picker/chat_picker_lists.h"
#include "screens/messages/message_receipts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One drag: its movements, then the release.
struct Drag {
    // Steps relative to the previous position, so the travel is their running sum: {40, 30, -30}
    // stands at 40, 70, then 40.
    std::vector<qreal> moves;
    SwipeAction right = SwipeAction::reply;
    SwipeAction left = SwipeAction::forward;
    SwipeAction triggered;
    int armings;  // how many times the action armed on the way (a haptic tick each)
    // The offset drawn after the last movement, before the release. It equals the travel up to 64,
    // then grows by 0.35 per pixel and stops at 96: a travel of 100 gives 64 + 36 × 0.35 = 76.6,
    // and 156 would give 96.2, so it is held at 96.
    qreal lastShift;
    const char *why;
};

}  // namespace

// Reaching 64 arms the action and falling below disarms it, so a travel of 70, 50, 70 arms twice.
// The state at the release decides: 70 and then 40 triggers nothing.
TEST(SwipeToAct, DragsAgainstTheThreshold) {
    const Drag drags[] = {
        {{63}, SwipeAction::reply, SwipeAction::forward, SwipeAction::none, 0, 63, "one pixel short"},
        {{64}, SwipeAction::reply, SwipeAction::forward, SwipeAction::reply, 1, 64, "exactly the threshold"},
        {{-64}, SwipeAction::reply, SwipeAction::forward, SwipeAction::forward, 1, -64, "to the left"},
        {{40, 30, -30}, SwipeAction::reply, SwipeAction::forward, SwipeAction::none, 1, 40, "past it and back"},
        {{70, -20, 20}, SwipeAction::reply, SwipeAction::forward, SwipeAction::reply, 2, 66.1, "crossed outward twice"},
        {{100}, SwipeAction::reply, SwipeAction::forward, SwipeAction::reply, 1, 76.6, "a third of the speed beyond"},
        {{156}, SwipeAction::reply, SwipeAction::forward, SwipeAction::reply, 1, 96, "at the largest shift"},
        {{400}, SwipeAction::reply, SwipeAction::forward, SwipeAction::reply, 1, 96, "never beyond it"},
        {{-120}, SwipeAction::reply, SwipeAction::none, SwipeAction::none, 0, 0, "no action on the left: no move"},
        {{120}, SwipeAction::reply, SwipeAction::none, SwipeAction::reply, 1, 83.6, "the right side still works"},
        {{-30, 100}, SwipeAction::none, SwipeAction::forward, SwipeAction::none, 0, 0,
         "back past the start towards a side without action stops at rest"},
    };
    for (const Drag &drag : drags) {
        SwipeToAct swipe(drag.right, drag.left);
        swipe.start();
        int armings = 0;
        for (const qreal dx : drag.moves)
            armings += swipe.update(dx) ? 1 : 0;
        // Read before end(), since the table holds the offset while the finger is still down.
        EXPECT_NEAR(swipe.shift(), drag.lastShift, 0.01) << drag.why;
        EXPECT_EQ(armings, drag.armings) << drag.why;
        EXPECT_EQ(swipe.end(), drag.triggered) << drag.why;
        EXPECT_FALSE(swipe.armed()) << drag.why;
    }
}

TEST(SwipeToAct, SpringsBackAndANewDragTakesOverWhereTheBubbleIs) {
    SwipeToAct swipe(SwipeAction::reply, SwipeAction::forward);
    EXPECT_FALSE(SwipeToAct(SwipeAction::none, SwipeAction::none).enabled());
    EXPECT_FALSE(swipe.indicator()) << "at rest nothing shows";
    swipe.start();
    // Halfway to the threshold of 64, which gives half the opacity and a scale of 0.75; both reach
    // 1 once the action is armed.
    swipe.update(32);
    auto sign = swipe.indicator();
    ASSERT_TRUE(sign);
    EXPECT_EQ(sign->action, SwipeAction::reply);
    EXPECT_TRUE(sign->atLeft);
    EXPECT_DOUBLE_EQ(sign->opacity, 0.5);
    EXPECT_DOUBLE_EQ(sign->scale, 0.75);
    EXPECT_FALSE(sign->armed);
    swipe.update(48);
    sign = swipe.indicator();
    EXPECT_TRUE(sign->armed);
    EXPECT_DOUBLE_EQ(sign->scale, 1.0);
    EXPECT_DOUBLE_EQ(sign->opacity, 1.0);

    ASSERT_EQ(swipe.end(), SwipeAction::reply);
    // The travel was 80, so the bubble is released at 64 + 16 × 0.35 = 69.6, and halfway through
    // the time it must be nearer than 34.8.
    const qreal released = swipe.shift();
    swipe.springBack(0.5);
    const qreal halfway = swipe.shift();
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, released / 2) << "ease-out: more than half the way back at half the time";
    // A new drag from here continues from the drawn offset.
    swipe.start();
    // Below the threshold offset and travel are the same, so going back by the drawn offset and 10
    // more ends at -10. If start() began again from zero, the shift would be -halfway - 10.
    swipe.update(-halfway - 10);
    EXPECT_NEAR(swipe.shift(), -10, 0.01);
    EXPECT_EQ(swipe.indicator()->action, SwipeAction::forward);
    EXPECT_FALSE(swipe.indicator()->atLeft);
    swipe.end();
    swipe.springBack(1);
    EXPECT_EQ(swipe.shift(), 0);
}

namespace {

// A mark of 0 leaves its field unset, which stands for a member without such a mark.
Member member(qint64 id, qint64 read, qint64 delivered, bool left = false) {
    Member m;
    m.userId = id;
    m.displayName = QStringLiteral("Member %1").arg(id);
    if (read)
        m.lastReadMessageId = read;
    if (delivered)
        m.lastDeliveredMessageId = delivered;
    if (left)
        m.leftAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    return m;
}

// Keeps the order of the list, so the comparisons also fix the order inside a group.
QList<qint64> ids(const QList<Member> &members) {
    QList<qint64> out;
    for (const Member &m : members)
        out.append(m.userId);
    return out;
}

}  // namespace

TEST(MessageReceipts, EachActiveMemberButMeFallsInOneGroup) {
    Conversation group;
    group.kind = QStringLiteral("group");
    // Message 50; I am 1.
    group.members = {member(1, 0, 0),  member(2, 50, 50), member(3, 60, 0), member(4, 0, 50),
                     member(5, 40, 49), member(6, 99, 99, true)};
    // A mark counts when it is at or past message 50, and reading outranks delivery: member 2 has
    // both marks and is listed as read alone. Member 5, at 40 and 49, has neither yet.
    const ReceiptGroups groups = ReceiptGroups::of(group, 50, 1);
    EXPECT_EQ(ids(groups.read), (QList<qint64>{2, 3})) << "a read mark without a delivered one still reads";
    EXPECT_EQ(ids(groups.delivered), (QList<qint64>{4}));
    EXPECT_EQ(ids(groups.pending), (QList<qint64>{5})) << "members who left are not listed";
    EXPECT_EQ(groups.countsKey(), "2/1");
}

TEST(MessageReceipts, TimesFileLinesAndProtection) {
    const QLocale en(QStringLiteral("en_GB"));
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0));
    EXPECT_EQ(receiptTime(en, QDateTime(QDate(2026, 3, 10), QTime(9, 5)), now), "09:05") << "today: the time alone";
    const QString earlier = receiptTime(en, QDateTime(QDate(2026, 3, 2), QTime(9, 5)), now);
    EXPECT_TRUE(earlier.endsWith(QStringLiteral(" 09:05"))) << earlier.toStdString();
    // The form of the date is left to the locale. " 09:05" has 6 characters, so a longer text
    // shows that something stands before the time.
    EXPECT_GT(earlier.size(), 6);

    AttachmentRef photo;
    photo.mime = QStringLiteral("image/jpeg");
    photo.size = 2048;
    photo.width = 1280;
    photo.height = 720;
    AttachmentRef voice;
    voice.mime = QStringLiteral("audio/ogg");
    voice.size = 2048;
    voice.durationMs = 75000;
    AttachmentRef file;
    file.mime = QStringLiteral("application/pdf");
    file.size = 2048;
    // The size text is taken from the function itself, so these checks fix the order and the extra
    // parts, not how a size is written.
    const QString size = attachmentFileLine(en, file).section(QStringLiteral(" · "), 1);
    EXPECT_EQ(attachmentFileLine(en, photo), "image/jpeg · " + size + " · 1280 × 720");
    EXPECT_EQ(attachmentFileLine(en, voice), "audio/ogg · " + size + " · 1:15");
    EXPECT_EQ(attachmentFileLine(en, file).count(QStringLiteral(" · ")), 1) << "type and size only";

    struct Case {
        bool sealed;
        E2EEState state;
        bool migrated;
        const char *title;
        ProtectionRow::Tint tint;
    };
    using Tint = ProtectionRow::Tint;
    // Without a sealed payload the title is the server one whatever the state, even lost. With
    // one, the state chooses the title, and a migration changes it for an open message.
    const Case cases[] = {
        {true, E2EEState::lost, false, "msg_info_e2ee_lost", Tint::muted},
        {false, E2EEState::none, false, "msg_info_server", Tint::error},
        {false, E2EEState::lost, false, "msg_info_server", Tint::error},
        {true, E2EEState::open, false, "msg_info_e2ee", Tint::green},
        {true, E2EEState::open, true, "msg_info_e2ee_migrated", Tint::green},
        {true, E2EEState::pending, false, "msg_info_e2ee_closed", Tint::muted},
        {true, E2EEState::failed, false, "msg_info_e2ee_closed", Tint::muted},
    };
    for (const Case &c : cases) {
        Message message;
        message.e2eeState = c.state;
        if (c.sealed) {
            message.e2ee = E2EEPayload{};
            if (c.migrated)
                message.e2ee->migratedBy = 7;
        }
        const ProtectionRow row = protectionRow(message);
        EXPECT_EQ(row.title, c.title) << c.title;
        EXPECT_EQ(row.tint, c.tint) << c.title;
    }
}

TEST(ChatPicker, GroupLinesAndToggling) {
    Conversation group;
    group.kind = QStringLiteral("group");
    Member me = member(1, 0, 0);
    Member ann = member(2, 0, 0);
    ann.displayName = QStringLiteral("Anne Marie Dupont");
    Member bo = member(3, 0, 0);
    bo.displayName = QStringLiteral("Bo");
    Member gone = member(4, 0, 0, true);
    group.members = {me, ann, bo, gone};
    // The viewer (1) and the member who left are skipped, and "Anne Marie Dupont" is shortened to
    // its first word.
    EXPECT_EQ(groupMembersLine(group, 1), "Anne, Bo");

    const ChatPickerEntry chat{5, QStringLiteral("Sailing"), std::nullopt};
    const ChatPickerEntry contact{std::nullopt, QStringLiteral("Ann"), 2};
    QList<ChatPickerEntry> picked = toggledEntry({}, chat);
    picked = toggledEntry(picked, contact);
    EXPECT_EQ(picked, (QList<ChatPickerEntry>{chat, contact})) << "appended in order";
    // The same entry whatever its name says.
    picked = toggledEntry(picked, ChatPickerEntry{5, QStringLiteral("Renamed"), std::nullopt});
    // The number 5 alone matches the chat, so toggling takes it out and leaves the contact.
    EXPECT_EQ(picked, (QList<ChatPickerEntry>{contact}));
}
