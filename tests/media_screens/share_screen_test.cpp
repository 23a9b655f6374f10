/*
 * Checks what happens to content shared into the app. The rules for targets, preview room and
 * captions are run as plain functions over tables; the screen is driven with signed-in clients,
 * where Bob shares and Alice's received messages are the evidence. A test notes how many messages
 * Alice has, puts a share into the process-wide ShareIntentService, clicks a conversation's row
 * and then looks only at what came after the noted count. Since the service outlives a single
 * share, the fixture waits for the previous screen to leave before it sets the next one and clears
 * the service at the end.
 */
#include "media_fixture.h"

#include "platform/push_services.h"
#include "screens/share/share_screen.h"
#include "widgets/emoji_pill.h"

#include <QPlainTextEdit>

using namespace std::chrono_literals;

namespace {

// The other fields keep their defaults, so the rule tests rest on id, kind and title alone.
Conversation conversationTitled(qint64 id, const QString &kind, const QString &title) {
    Conversation conversation;
    conversation.id = id;
    conversation.kind = kind;
    conversation.title = title;
    return conversation;
}

// No two files share a name, a size or a content: note-1.txt is 101 times 'b', note-2.txt 102
// times 'c'. A count of 0 gives an empty list.
QList<OutgoingFile> notes(int count) {
    QList<OutgoingFile> files;
    for (int i = 1; i <= count; ++i)
        files.append(OutgoingFile::inMemory(QStringLiteral("note-%1.txt").arg(i), QByteArray(100 + i, 'a' + char(i))));
    return files;
}

class ShareClients : public MediaClients {
protected:
    // The share is dropped while the clients still exist, before the base fixture takes them down,
    // and the next test starts with none pending.
    void TearDown() override {
        ShareIntentService::instance().setPending(std::nullopt);
        MediaClients::TearDown();
    }

    // A direct conversation that the lists show: one with a message.
    qint64 chatBetween(ChatClient &alice, ChatClient &bob) {
        // Alice's send returning does not mean that Bob has the message, and the target rows are
        // looked up in Bob's window, hence the wait on his side. These helpers use EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        const qint64 id = directBetween(alice, bob);
        runTask(alice.state->sendText(id, QStringLiteral("Ahoy")));
        EXPECT_TRUE(waitUntil([&] { return find(bob, id, QStringLiteral("Ahoy")).has_value(); }));
        return id;
    }

    // Bob's window on the share screen with the pending share.
    ShareScreen *share(ChatClient &bob, QString text, QList<OutgoingFile> files) {
        // One window serves all shares of a test.
        if (!bob.window)
            bob.openWindow({1200, 800});
        // QApplication::focusWidget, to which the Escape test sends its keys, needs an active
        // window.
        QApplication::setActiveWindow(bob.window.get());
        // The share before has gone out and its screen has left: a screen still sending would keep its own
        // share, and one about to leave would be found in place of the screen of this one.
        EXPECT_TRUE(waitUntil([&] { return bob.root->router().currentPath() != u"/share"; }, 60s));
        // Setting the share is what brings up the screen; nothing here navigates to it.
        ShareIntentService::instance().setPending(SharedContent{std::move(text), std::move(files)});
        ShareScreen *screen = nullptr;
        // The lambda stores what it finds, so a timeout leaves null, which the callers assert on.
        waitUntil([&] { return (screen = bob.find<ShareScreen>(QStringLiteral("share-screen"))) != nullptr; });
        return screen;
    }

    // The messages Alice received after `before`.
    static QList<Message> receivedSince(const ChatClient &alice, qint64 id, qsizetype before) {
        // Relies on new messages being appended: with 1 noted before and 3 now, the last two are
        // returned. Nothing new gives an empty list.
        return alice.state->messages(id).mid(before);
    }
};

} // namespace

TEST(ShareRules, TargetsPreviewRoomAndHowAShareGoesOut) {
    // The system conversation's title matches "abc" as well, so its absence from the search shows
    // that the kind excludes it and not the title. The search ignores case and outer spaces and
    // also matches inside a title, as in "Xyzabc"; the given order is kept.
    const QList<Conversation> sorted{conversationTitled(1, QStringLiteral("group"), QStringLiteral("Abcd")),
                                     conversationTitled(2, QStringLiteral("system"), QStringLiteral("abc news")),
                                     conversationTitled(3, QStringLiteral("group"), QStringLiteral("Xyzabc")),
                                     conversationTitled(4, QStringLiteral("group"), QStringLiteral("Regatta"))};
    const auto ids = [](const QList<Conversation> &conversations) {
        QList<qint64> found;
        for (const Conversation &conversation : conversations)
            found.append(conversation.id);
        return found;
    };
    EXPECT_EQ(ids(shareTargets(sorted, 9, QString())), (QList<qint64>{1, 3, 4})) << "never the system conversation";
    EXPECT_EQ(ids(shareTargets(sorted, 9, QStringLiteral("  ABC "))), (QList<qint64>{1, 3}));
    EXPECT_TRUE(shareTargets(sorted, 9, QStringLiteral("zz")).isEmpty());

    // Beside a search field the preview gets half of the room at 600, 300 and 180, but less when
    // room is short: 40 of 120 and none of 60. Without the search field it may take all 150, and a
    // cramped layout gives it nothing even at 600.
    const struct {
        int available;
        bool search;
        bool cramped;
        int limit;
    } rooms[] = {{600, true, false, 300}, {300, true, false, 150}, {180, true, false, 90}, {120, true, false, 40},
                 {60, true, false, 0},    {600, true, true, 0},    {150, false, false, 150}};
    for (const auto &room : rooms)
        EXPECT_EQ(sharePreviewLimit(room.available, room.search, room.cramped), room.limit) << room.available;

    // Only a single file carries the text as its caption. With no file or with several the text
    // goes separately, and one of the two strings is empty in each row, so the text is not sent
    // twice.
    const struct {
        qsizetype files;
        const char *caption;
        const char *separate;
    } sendings[] = {{0, "", "Hello"}, {1, "Hello", ""}, {2, "", "Hello"}, {7, "", "Hello"}};
    for (const auto &sending : sendings) {
        const ShareSending plan = shareSending(sending.files, QStringLiteral("Hello"));
        EXPECT_EQ(plan.caption, QString::fromLatin1(sending.caption)) << sending.files;
        EXPECT_EQ(plan.separateText, QString::fromLatin1(sending.separate)) << sending.files;
    }
}

TEST_F(ShareClients, SevenFilesGoOnceWithoutCaptionAndTheScreenMovesToTheConversation) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = chatBetween(alice, bob);
    ShareScreen *screen = share(bob, QString(), notes(7));
    ASSERT_NE(screen, nullptr);
    // The rows count from 0, so share-file-4 is the fifth and last one shown, and 7 - 5 leaves the
    // 2 in the label.
    EXPECT_NE(bob.find(QStringLiteral("share-file-4")), nullptr);
    EXPECT_EQ(bob.find(QStringLiteral("share-file-5")), nullptr);
    EXPECT_EQ(bob.find<QLabel>(QStringLiteral("share-more-files"))->text(), QStringLiteral("and 2 more file(s)"));
    EXPECT_EQ(bob.find(QStringLiteral("share-message")), nullptr) << "several files without text have no message field";

    // A double tap sends once.
    auto *row = bob.find<QAbstractButton>(QStringLiteral("share-to-%1").arg(id));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isEnabled());
    // Noted before the click; a file that arrived earlier than the count would be taken for an old
    // message.
    const qsizetype before = alice.state->messages(id).size();
    QTest::mouseClick(row, Qt::LeftButton);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return bob.root->router().currentPath() == QStringLiteral("/c/%1").arg(id); }, 60s));
    EXPECT_FALSE(ShareIntentService::instance().pending());
    // The files may be spread over several messages, so attachments are added up instead of
    // messages.
    ASSERT_TRUE(waitUntil([&] {
        qsizetype files = 0;
        for (const Message &message : receivedSince(alice, id, before))
            files += message.attachments.size();
        return files == 7;
    }, 60s));
    // The wait above ends as soon as seven files are there. A second sending would arrive later,
    // so the count is repeated after a pause; sent twice, it would grow towards 14.
    QTest::qWait(300);
    qsizetype files = 0;
    for (const Message &message : receivedSince(alice, id, before)) {
        files += message.attachments.size();
        EXPECT_TRUE(message.text.isEmpty()) << message.text.toStdString();
    }
    EXPECT_EQ(files, 7);
}

TEST_F(ShareClients, TheMessageFieldGivesTheCaptionOrTheTextAndAFileOverTheLimitStopsEverything) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = chatBetween(alice, bob);
    // The row is looked up at each call, since every share has its own screen with its own rows.
    const auto sendTo = [&](ShareScreen *screen) {
        Q_UNUSED(screen)
        auto *row = bob.find<QAbstractButton>(QStringLiteral("share-to-%1").arg(id));
        EXPECT_TRUE(row && row->isEnabled());
        if (row)
            QTest::mouseClick(row, Qt::LeftButton);
    };

    // One file: the typed text becomes its caption.
    qsizetype before = alice.state->messages(id).size();
    ASSERT_NE(share(bob, QString(), notes(1)), nullptr);
    auto *field = bob.find<QPlainTextEdit>(QStringLiteral("share-message"));
    ASSERT_NE(field, nullptr);
    // The accessible name tells which role the field has: a caption beside one file, a message
    // when there is only text.
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Add a caption…"));
    field->setFocus();
    typeInto(field, QStringLiteral("Minutes"));
    sendTo(nullptr);
    // Exactly one message has to hold both file and text. Had the text gone on its own, there
    // would be two and the wait would time out.
    ASSERT_TRUE(waitUntil([&] {
        const QList<Message> got = receivedSince(alice, id, before);
        return got.size() == 1 && got.first().attachments.size() == 1 && got.first().text == QStringLiteral("Minutes");
    }, 60s));

    // Text only: spaces leave every row disabled; the text goes as one message.
    before = alice.state->messages(id).size();
    ASSERT_NE(share(bob, QStringLiteral("   "), {}), nullptr);
    field = bob.find<QPlainTextEdit>(QStringLiteral("share-message"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Type a message…"));
    EXPECT_FALSE(bob.find<QAbstractButton>(QStringLiteral("share-to-%1").arg(id))->isEnabled());
    field->setFocus();
    // The typed text has to replace the three spaces; otherwise it would be added to them and the
    // comparison below would fail.
    field->selectAll();
    typeInto(field, QStringLiteral("See you at noon"));
    sendTo(nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const QList<Message> got = receivedSince(alice, id, before);
        return got.size() == 1 && got.first().text == QStringLiteral("See you at noon");
    }, 60s));

    // Two files and a text: the files without caption, then the text on its own.
    before = alice.state->messages(id).size();
    ASSERT_NE(share(bob, QStringLiteral("Both drafts"), notes(2)), nullptr);
    sendTo(nullptr);
    // The text is expected last, so once it is there the files have arrived and can be checked.
    ASSERT_TRUE(waitUntil([&] {
        const QList<Message> got = receivedSince(alice, id, before);
        return !got.isEmpty() && got.last().text == QStringLiteral("Both drafts") && got.last().attachments.isEmpty();
    }, 60s));
    for (const Message &message : receivedSince(alice, id, before))
        if (!message.attachments.isEmpty()) {
            EXPECT_TRUE(message.text.isEmpty());
        }

    // A second file over the limit: nothing goes, not even the first, and the screen stays.
    before = alice.state->messages(id).size();
    // The file reports one byte more than the limit but yields only 10 bytes when read, so the
    // reported length alone has to stop the share and no huge buffer is needed.
    const qint64 limit = bob.state->uploadLimit(QStringLiteral("huge.bin"));
    QList<OutgoingFile> files = notes(1);
    files.append(OutgoingFile(
        QStringLiteral("huge.bin"), [limit]() -> QCoro::Task<qint64> { co_return limit + 1; },
        []() -> QCoro::Task<QByteArray> { co_return QByteArray(10, 'x'); }));
    ShareScreen *screen = share(bob, QString(), files);
    ASSERT_NE(screen, nullptr);
    sendTo(screen);
    EXPECT_TRUE(waitUntil([&] { return !screen->sending(); }));
    EXPECT_EQ(bob.root->router().currentPath(), QStringLiteral("/share"));
    // The share stays pending, unlike after a successful sending, where it is gone.
    EXPECT_TRUE(ShareIntentService::instance().pending());
    // Gives the first file, which is within the limit, time to show up if it had been sent after
    // all.
    QTest::qWait(300);
    EXPECT_EQ(alice.state->messages(id).size(), before);
}

TEST_F(ShareClients, BackClosesTheEmojiPanelFirstThenLeavesAndForgetsTheShare) {
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ShareScreen *screen = share(bob, QStringLiteral("Hello"), {});
    ASSERT_NE(screen, nullptr);
    auto *pill = screen->findChild<EmojiPill *>();
    ASSERT_NE(pill, nullptr);
    QTest::mouseClick(pill->toggle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("share-emoji-panel")) != nullptr; }));
    EXPECT_TRUE(screen->emojiOpen());
    // The key goes to whichever widget has the focus at that moment, which is why the focus is
    // asked for again before the second Escape. The panel has to be closed when this call returns;
    // leaving the screen is waited for.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(screen->emojiOpen());
    EXPECT_EQ(bob.find(QStringLiteral("share-emoji-panel")), nullptr);
    EXPECT_NE(bob.find(QStringLiteral("share-screen")), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return bob.root->router().currentPath() == QStringLiteral("/"); }));
    EXPECT_FALSE(ShareIntentService::instance().pending());

    // Without a share the route shows that there is nothing to share.
    bob.root->router().go(QStringLiteral("/share"));
    // The pending share was cleared by leaving, so opening the route by hand finds none.
    EXPECT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("share-nothing")) != nullptr; }));
}
