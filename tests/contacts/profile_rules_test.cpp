/*
 * Checks the rules behind the profile page and the chat export on plain values, with no window,
 * client or service. ProfileFacts go in, and the row keys, the kind of action area and the button
 * keys come out. For the export, a peer's name passes through exportFileName and then
 * safeSaveName, while a list of messages becomes text with one line for each message kept. Where
 * whole lists are compared the order of the rows counts too; elsewhere only their presence does.
 */
#include "platform/save_and_share.h"
#include "screens/profile/chat_export.h"
#include "screens/profile/profile_facts.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// The kind is "direct" by default; a test that needs a group has to overwrite it.
Conversation chatWith(qint64 id) {
    Conversation conversation;
    conversation.id = id;
    conversation.kind = QStringLiteral("direct");
    return conversation;
}

// Fills in only who the person is and whether they are a contact. The other facts keep their
// defaults, so each test sets just those that its case turns on.
ProfileFacts someone(bool contact) {
    ProfileFacts facts;
    facts.userId = 7;
    facts.name = QStringLiteral("Bob");
    facts.contact = contact;
    return facts;
}

} // namespace

TEST(ProfileRows, ForAContactANonContactAndABlockedUser) {
    ProfileFacts contact = someone(true);
    contact.status = QStringLiteral("At sea");
    contact.direct = chatWith(3);
    contact.mediaCount = 2;
    // With two media items the starred row is expected even at zero. The count decides only
    // whether the content card appears when there are no media.
    contact.starred = 0;
    contact.encryptionReady = true;
    // The groups row is expected although commonGroups is empty, because this is a contact.
    EXPECT_EQ(profileRows(contact),
              (QStringList{"profile-status", "profile-media", "profile-starred", "profile-notifications",
                           "profile-wallpaper", "profile-ephemeral", "profile-lock", "profile-favorite",
                           "profile-archived", "profile-encryption", "profile-groups", "profile-add-to-group",
                           "profile-export", "profile-remove-contact", "profile-clear", "profile-delete",
                           "profile-block", "profile-report"}));
    EXPECT_EQ(profileActions(contact), ProfileActions::buttons);

    // Not a contact, no chat, no common group, encryption ready: only the verification and the last card.
    ProfileFacts stranger = someone(false);
    // The same fact leads to different rows: an encryption row for the contact with a chat above,
    // a verification row for this stranger without one.
    stranger.encryptionReady = true;
    EXPECT_EQ(profileRows(stranger), (QStringList{"profile-verify", "profile-block", "profile-report"}));
    EXPECT_EQ(profileActions(stranger), ProfileActions::addContact);
    stranger.requestPending = true;
    EXPECT_EQ(profileActions(stranger), ProfileActions::requestSent);

    ProfileFacts blocked = someone(false);
    blocked.blocked = true;
    // An existing chat keeps its export, clear and delete rows after a block, while the settings
    // rows such as notifications and lock are gone.
    blocked.direct = chatWith(4);
    EXPECT_EQ(profileRows(blocked),
              (QStringList{"profile-export", "profile-clear", "profile-delete", "profile-unblock", "profile-report"}));
    EXPECT_EQ(profileActions(blocked), ProfileActions::none);

    // A blocked contact keeps the buttons; call and video are not offered.
    ProfileFacts blockedContact = someone(true);
    blockedContact.blocked = true;
    EXPECT_EQ(profileActions(blockedContact), ProfileActions::buttons);
    EXPECT_FALSE(blockedContact.callable());
    // Lifted first, so that the other person's block is the only thing left that can forbid the
    // call. A block in either direction is enough.
    blockedContact.blocked = false;
    blockedContact.blockedMe = true;
    EXPECT_FALSE(blockedContact.callable());
}

TEST(ProfileRows, ASealedChatHidesItsContentAndALockedOneItsFavouriteAndArchive) {
    ProfileFacts facts = someone(true);
    facts.direct = chatWith(3);
    facts.sealed = true;
    facts.locked = true;
    facts.mediaCount = 4;  // not worked out while sealed, and not shown either
    const QStringList rows = profileRows(facts);
    // The sealed chat accounts for the content rows, the lock for favourite and archive; both
    // facts are set, so one pass covers them.
    for (const char *hidden : {"profile-media", "profile-starred", "profile-export", "profile-clear", "profile-delete",
                               "profile-favorite", "profile-archived"})
        EXPECT_FALSE(rows.contains(QLatin1String(hidden))) << hidden;
    EXPECT_TRUE(rows.contains(QStringLiteral("profile-lock")));

    // Without a chat: the settings rows but no archive row, and nothing about content.
    ProfileFacts noChat = someone(true);
    const QStringList bare = profileRows(noChat);
    EXPECT_TRUE(bare.contains(QStringLiteral("profile-favorite")));
    EXPECT_FALSE(bare.contains(QStringLiteral("profile-archived")));
    EXPECT_FALSE(bare.contains(QStringLiteral("profile-starred")));

    // Starred messages alone give the content card without the media row.
    ProfileFacts starred = someone(true);
    starred.direct = chatWith(3);
    starred.starred = 2;
    const QStringList content = profileRows(starred);
    EXPECT_TRUE(content.contains(QStringLiteral("profile-starred")));
    EXPECT_FALSE(content.contains(QStringLiteral("profile-media")));
}

TEST(ProfileRows, CommonGroupsShowForAContactOrWhenThereAreSome) {
    ProfileFacts stranger = someone(false);
    Conversation group = chatWith(9);
    group.kind = QStringLiteral("group");
    stranger.commonGroups = {group};
    QStringList rows = profileRows(stranger);
    EXPECT_TRUE(rows.contains(QStringLiteral("profile-groups")));
    // The key is built from the conversation's id, here 9, so each group has its own row under the
    // heading.
    EXPECT_TRUE(rows.contains(QStringLiteral("profile-group-9")));
    EXPECT_FALSE(rows.contains(QStringLiteral("profile-add-to-group")));
    // For a non-contact an empty list removes the heading as well, unlike for a contact.
    stranger.commonGroups.clear();
    EXPECT_FALSE(profileRows(stranger).contains(QStringLiteral("profile-groups")));
}

TEST(ProfileButtons, OpenedFromTheChatLeavesTheChatButtonOut) {
    EXPECT_EQ(profileButtons(false),
              (QStringList{"profile-chat", "profile-call", "profile-video", "profile-search"}));
    EXPECT_EQ(profileButtons(true), (QStringList{"profile-call", "profile-video", "profile-search"}));
}

// A peer chooses their own name, and the export proposes a file name from
// it: whatever it holds, the proposal is one plain name in the chosen folder.
TEST(ChatExport, TheProposedFileNameIsSafeWhateverThePeersName) {
    // Separators, reserved characters and control characters each become one underscore, while
    // dots stay. "../../.bashrc" has two slashes and gives ".._.._.bashrc": the dots remain, but
    // no longer name a parent folder.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Bob"), QStringLiteral("Velmora - Bob.txt")},
        {QStringLiteral("../../.bashrc"), QStringLiteral("Velmora - .._.._.bashrc.txt")},
        {QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), QStringLiteral("Velmora - a_b_c_d_e_f_g_h_i_j.txt")},
        {QStringLiteral("line\nbreak\ttab"), QStringLiteral("Velmora - line_break_tab.txt")},
    };
    for (const auto &[title, expected] : cases) {
        const QString proposed = safeSaveName(exportFileName(title));
        EXPECT_EQ(proposed, expected) << title.toStdString();
        EXPECT_FALSE(proposed.contains(QLatin1Char('/')));
    }
    // A very long name is cut, and keeps its extension.
    const QString proposed = safeSaveName(exportFileName(QString(300, QChar(u'é'))));
    EXPECT_LE(proposed.toUtf8().size(), 200);
    EXPECT_TRUE(proposed.endsWith(QLatin1String(".txt")));
}

TEST(ChatExport, OneLinePerStoredMessageLeavingDeletedAndExpiredOnes) {
    // Built in the system's time zone, so the expected local times are the same on whatever
    // machine runs the test.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::systemTimeZone());
    // The sender's id equals the message's id, so message 1 is written by "P1". Thirty minutes
    // before 12:00 gives the 11:30 expected below.
    const auto message = [&](qint64 id, QString kind, QString text, int minutesAgo) {
        Message made;
        made.id = id;
        made.senderId = id;
        made.kind = std::move(kind);
        made.text = std::move(text);
        made.createdAt = now.addSecs(-60 * minutesAgo);
        return made;
    };
    Message photo = message(1, QStringLiteral("text"), QStringLiteral("Look"), 30);
    AttachmentRef file;
    file.name = QStringLiteral("pier.jpg");
    photo.attachments = {file};
    Message deleted = message(2, QStringLiteral("text"), QStringLiteral("gone"), 20);
    deleted.setDeletedAt(now);
    Message expired = message(3, QStringLiteral("text"), QStringLiteral("brief"), 15);
    // One second before the "now" handed to the export, so the message counts as expired although
    // its text is still there.
    expired.setExpiresAt(now.addSecs(-1));
    const Message system = message(4, QStringLiteral("system"), QStringLiteral("Bob joined"), 10);
    const QList<Message> messages{photo, deleted, expired, system};
    const auto name = [](const Message &m) { return QStringLiteral("P%1").arg(*m.senderId); };
    // Of four messages two remain. The photo's line has sender, text and the attachment's name in
    // angle brackets; the system message has no sender, only its text.
    EXPECT_EQ(chatExportText(messages, now, QLocale(QStringLiteral("en")), name),
              QStringLiteral("10.03.2026 11:30 - P1: Look <pier.jpg>\n10.03.2026 11:50 - Bob joined\n"));
    // French puts a space before the colon; the date keeps the same form.
    EXPECT_EQ(chatExportText({photo}, now, QLocale(QStringLiteral("fr")), name),
              QStringLiteral("10.03.2026 11:30 - P1 : Look <pier.jpg>\n"));
}
