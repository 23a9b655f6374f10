/*
 * Drives Bob's client through the media viewers as a user would, with clicks, keys and list items,
 * and checks what both clients then show or hold. Each test signs in Alice and Bob, has Alice send
 * the three files, and opens the conversation at Bob's. What happens after network traffic,
 * loading or fading is polled for, while effects that must be immediate are checked straight after
 * the input. The tests cover opening each kind of file, replying and deleting, the media screen's
 * filters, the lock on a conversation, and seeking in a voice message.
 */
#include "media_fixture.h"

#include "screens/home/locked_gate.h"
#include "screens/media/chat_media_screen.h"
#include "screens/media/pdf_viewer_page.h"
#include "screens/media/photo_viewer.h"

#include "widgets/elided_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

// The whole subtitle line: the part that may be cut, then the part that is kept whole.
QString subtitleOf(const ChatClient &client) {
    const auto *label = client.find<ElidedLabel>(QStringLiteral("media-subtitle"));
    const auto *kept = client.find<QLabel>(QStringLiteral("media-subtitle-kept"));
    // Either label may be absent, and then adds nothing. The kept part comes last, which is why
    // the tests compare the end of the line.
    return (label ? label->text() : QString()) + (kept ? kept->text() : QString());
}

} // namespace

TEST_F(MediaClients, EachKindSentIsShownAndOpenedAtTheOtherClient) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    const Sent sent = sendMedia(alice, bob, id);
    ASSERT_NE(openChat(bob, id), nullptr);

    // The photo opens in the viewer with its sender, date and caption; Escape closes it.
    ASSERT_TRUE(activate(bob, sent.photo, QStringLiteral("photo")));
    ASSERT_TRUE(waitUntil([&] { return frame(bob) != nullptr; }));
    auto *picture = bob.find<ZoomablePicture>(QStringLiteral("photo-view"));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(waitUntil([&] { return picture->status() == ZoomablePicture::Status::ready; }));
    // The title must be the name that Bob's client gives Alice in this conversation, not a fixed
    // text.
    EXPECT_EQ(bob.find<ElidedLabel>(QStringLiteral("media-title"))->text(), bob.state->memberName(id, alice.userId));
    EXPECT_FALSE(subtitleOf(bob).isEmpty());
    EXPECT_EQ(bob.find<QLabel>(QStringLiteral("media-caption"))->text(), QStringLiteral("The harbour at dawn"));
    // A tap fades the bars out and another brings them back; zooming stops at six times.
    QTest::mouseClick(picture, Qt::LeftButton);
    // Checked right after the click without a wait, so bars that vanished at once would fail here.
    EXPECT_NE(bob.find(QStringLiteral("media-top-bar")), nullptr) << "the bars fade before they go";
    EXPECT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("media-top-bar")) == nullptr; }));
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_NE(bob.find(QStringLiteral("media-top-bar")), nullptr);
    picture->setZoom(20);
    // The request for 20 is held to the limit, so zoom() gives 6.
    EXPECT_EQ(picture->zoom(), 6);
    QTest::keyClick(picture, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return frame(bob) == nullptr; }));

    // The PDF opens in its viewer; the page label follows the reader.
    ASSERT_TRUE(activate(bob, sent.pdf, QStringLiteral("pdf")));
    ASSERT_TRUE(waitUntil([&] { return frame(bob) != nullptr; }));
    auto *pages = bob.find<PdfView>(QStringLiteral("pdf-pages"));
    // The frame can exist before the page view does, so the first lookup may give null. The wait
    // repeats it and keeps the result for scrolling.
    ASSERT_TRUE(waitUntil([&] { return (pages = bob.find<PdfView>(QStringLiteral("pdf-pages"))) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return subtitleOf(bob).endsWith(QStringLiteral("Page 1 of 3")); })) << subtitleOf(bob).toStdString();
    // Pages count from 1 here: asking for 3 in the three-page document leads to "Page 3 of 3".
    pages->scrollToPage(3);
    EXPECT_TRUE(waitUntil([&] { return subtitleOf(bob).endsWith(QStringLiteral("Page 3 of 3")); })) << subtitleOf(bob).toStdString();
    QTest::mouseClick(bob.find<QToolButton>(QStringLiteral("media-back")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return frame(bob) == nullptr; }));

    // The voice message plays, marks itself played, and pauses on a second press.
    EXPECT_FALSE(bob.state->playedVoiceIds().contains(sent.voice.id));
    ASSERT_TRUE(activate(bob, sent.voice, QStringLiteral("voice-play")));
    // There may be no current track until playback begins, so the pointer is tested before it is
    // used.
    EXPECT_TRUE(waitUntil([&] { return VoiceTrack::current() && VoiceTrack::current()->playing(); }));
    EXPECT_TRUE(bob.state->playedVoiceIds().contains(sent.voice.id));
    const VoiceTrack *track = VoiceTrack::current();
    EXPECT_TRUE(waitUntil([&] { return track->position() > 0; }));
    ASSERT_TRUE(activate(bob, sent.voice, QStringLiteral("voice-speed")));
    // Speed is read from the class, not from one track. The first press goes from 1 to 1.5, and
    // the two presses at the end of the test bring it back to 1.
    EXPECT_EQ(VoiceTrack::speed(), 1.5);
    ASSERT_TRUE(activate(bob, sent.voice, QStringLiteral("voice-play")));
    // The same action that started the message pauses it, and the speed can still be changed while
    // it is paused.
    EXPECT_TRUE(waitUntil([&] { return track->playerState() == AudioPlayer::State::paused; }));
    ASSERT_TRUE(activate(bob, sent.voice, QStringLiteral("voice-speed")));
    ASSERT_TRUE(activate(bob, sent.voice, QStringLiteral("voice-speed")));
    EXPECT_EQ(VoiceTrack::speed(), 1);
}

TEST_F(MediaClients, AReplyFromTheViewerGoesToTheConversationAndADeletionClosesIt) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    const Sent sent = sendMedia(alice, bob, id);
    ASSERT_NE(openChat(bob, id), nullptr);

    ASSERT_TRUE(activate(bob, sent.photo, QStringLiteral("photo")));
    ASSERT_TRUE(waitUntil([&] { return frame(bob) != nullptr; }));
    auto *reply = bob.find<QLineEdit>(QStringLiteral("media-reply"));
    ASSERT_NE(reply, nullptr);
    // Quick reactions give way to the send button while a text is typed.
    EXPECT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("media-add-reaction")) != nullptr; }));
    reply->setFocus();
    typeInto(reply, QStringLiteral("Magnifique !"));
    // No wait here: the reactions must have gone as soon as the text is typed.
    EXPECT_EQ(bob.find(QStringLiteral("media-add-reaction")), nullptr);
    QTest::keyClick(reply, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return frame(bob) == nullptr; }));
    // Sending the reply closes the viewer and leaves Bob in the conversation the photo came from.
    EXPECT_EQ(bob.root->router().currentPath(), QStringLiteral("/c/%1").arg(id));
    // The reply is checked at Alice's client, so this covers the sending as well as the link to
    // the photo's id.
    ASSERT_TRUE(waitUntil([&] {
        const auto answer = find(alice, id, QStringLiteral("Magnifique !"));
        return answer && answer->replyToId() == sent.photo.id;
    }));

    // Alice deletes her photo while Bob looks at it: his viewer closes.
    ASSERT_TRUE(activate(bob, sent.photo, QStringLiteral("photo")));
    ASSERT_TRUE(waitUntil([&] { return frame(bob) != nullptr; }));
    // Alice deletes her own copy of the message, looked up in her state, because the one in sent
    // came from Bob's.
    runTask(alice.state->deleteMessage(*alice.state->findMessage(id, sent.photo.id)));
    // Nothing is done on Bob's side; the news of the deletion alone has to close his viewer.
    EXPECT_TRUE(waitUntil([&] { return frame(bob) == nullptr; }));
}

TEST_F(MediaClients, TheMediaScreenListsTheConversationsFilesByKind) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    sendMedia(alice, bob, id);
    runTask(alice.state->sendText(id, QStringLiteral("Programme: https://example.org/regatta")));
    // The link must be in Bob's conversation before the screen opens.
    ASSERT_TRUE(waitUntil([&] { return find(bob, id, QStringLiteral("Programme: https://example.org/regatta")).has_value(); }));
    ChatView *view = openChat(bob, id);
    ASSERT_NE(view, nullptr);
    bob.state->detach(openChatMedia(view, *bob.state, id), "media screen: ");
    ASSERT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("chat-media-screen")) != nullptr; }));
    auto *screen = bob.find<ChatMediaScreen>(QStringLiteral("chat-media-screen"));
    // Counts only visible widgets, so entries hidden by a change of filter do not add to the
    // number. Each match adds 1 through the conversion from bool.
    const auto count = [&](const QString &prefix) {
        int found = 0;
        for (QWidget *widget : screen->findChildren<QWidget *>())
            found += widget->isVisible() && widget->objectName().startsWith(prefix);
        return found;
    };
    // All: the photo and the PDF (the voice recording is no file to find again).
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("media-tile-")) == 2; }));
    QTest::mouseClick(bob.find<QToolButton>(QStringLiteral("media-filter-docs")), Qt::LeftButton);
    // The filter changes with the click itself, while its rows may take longer and are waited for.
    EXPECT_EQ(screen->filter(), MediaFilter::docs);
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("media-doc-download-")) == 1; }));
    QTest::mouseClick(bob.find<QToolButton>(QStringLiteral("media-filter-links")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("media-link")) == 1; }));
    QTest::mouseClick(bob.find<QToolButton>(QStringLiteral("media-filter-videos")), Qt::LeftButton);
    // No video was sent, so this filter has to show the notice for an empty list.
    EXPECT_EQ(bob.find<QLabel>(QStringLiteral("media-empty"))->text(), QStringLiteral("No media"));
    // The selected chip again: back to all.
    QTest::mouseClick(bob.find<QToolButton>(QStringLiteral("media-filter-videos")), Qt::LeftButton);
    EXPECT_EQ(screen->filter(), MediaFilter::all);
    QTest::mouseClick(bob.find<QToolButton>(QStringLiteral("back")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("chat-media-screen")) == nullptr; }));
}

TEST_F(MediaClients, ALockedConversationsMediaStayBehindTheLockGateWhileTheLockedChatsAreClosed) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    sendMedia(alice, bob, id);
    ChatView *view = openChat(bob, id);
    ASSERT_NE(view, nullptr);
    // The code is set and the locked chats are opened before the conversation is locked, so it can
    // still be shown at first.
    runTask(bob.state->setLockCode(QStringLiteral("2468")));
    bob.state->openLocks();
    runTask(bob.state->setLocked(id, true));
    // Locking moves the conversation into the locked area, whose screen is a new one.
    bob.state->detach(openChatMedia(bob.root, *bob.state, id), "media screen: ");
    ASSERT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("chat-media-screen")) != nullptr; }));
    // Searches the whole window on each call. A pointer to one screen could go stale when the
    // locks close and open again.
    const auto tiles = [&] {
        int shown = 0;
        for (QWidget *widget : bob.window->findChildren<QWidget *>())
            shown += widget->isVisible() && widget->objectName().startsWith(QStringLiteral("media-tile-"));
        return shown;
    };
    EXPECT_TRUE(waitUntil([&] { return tiles() == 2; }));
    // The locked chats close (the app went to the background, or the user closed them): nothing shows through.
    bob.state->closeLocks();
    // No visible tile may remain anywhere in the window, and the next line checks that the gate is
    // there in their place.
    EXPECT_TRUE(waitUntil([&] { return tiles() == 0; }));
    EXPECT_NE(bob.window->findChild<LockedGate *>(), nullptr);
    bob.state->openLocks();
    // Opening the locks again must bring back both tiles, the photo and the PDF, without opening
    // the media screen anew.
    EXPECT_TRUE(waitUntil([&] { return tiles() == 2; }));
}

TEST_F(MediaClients, TheArrowKeysSeekAVoiceMessageFromItsWave) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    const Sent sent = sendMedia(alice, bob, id);
    ASSERT_NE(openChat(bob, id), nullptr);
    ASSERT_TRUE(activate(bob, sent.voice, QStringLiteral("voice-play")));
    ASSERT_TRUE(waitUntil([&] { return VoiceTrack::current() && VoiceTrack::current()->playing(); }));
    const VoiceTrack *track = VoiceTrack::current();
    // Playing first makes the message the current track; pausing then holds its position still, so
    // the exact comparisons below are possible.
    ASSERT_TRUE(activate(bob, sent.voice, QStringLiteral("voice-play")));
    ASSERT_TRUE(waitUntil([&] { return track->playerState() == AudioPlayer::State::paused; }));

    // The wave as the keyboard's current item: Right goes 5 s on (held to the end), Left 5 s back (held to 0).
    MessageListView *list = shownChat(bob)->messageList();
    // Finds the wave by its action on each call, because keys and indexes belong to the row as it
    // is shown now. An empty key with -1 means it was not found, which the check below catches.
    const auto wave = [&] {
        const std::optional<MessageListView::ShownRow> row = shownRow(bob, sent.voice.id);
        for (qsizetype i = 0; row && i < row->items.size(); ++i)
            if (row->items[i].hit.action == QLatin1String("voice-seek"))
                return std::pair(row->key, int(i));
        return std::pair(QString(), -1);
    };
    ASSERT_GE(wave().second, 0);
    list->focusItem(wave().first, wave().second);
    QTest::keyClick(list, Qt::Key_Right);
    // These exact values need a recording of at most 5 s: one step right then reaches the end from
    // any position, and one step left from there reaches 0.
    EXPECT_EQ(track->position(), track->total());
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(track->position(), 0);
    // Elsewhere the arrows keep their meaning: the play button's item does not seek.
    list->focusItem(wave().first, wave().second - 1);
    QTest::keyClick(list, Qt::Key_Right);
    // The position was 0 before the key, so a seek by mistake would have moved it to the end.
    EXPECT_EQ(track->position(), 0);
}
