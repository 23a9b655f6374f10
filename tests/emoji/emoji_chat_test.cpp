// Reacting in a conversation through its controls, with two people on one
// loopback service: the hover bar's quick reactions and the full picker,
// the bar kept from deleted messages, and the composer's emoji panel.
#include "chat_screen_window.h"
#include "emoji_grid.h"
#include "installed_emoji_picker.h"
#include "realtime_hub.h"

#include "l10n/l10n.h"
#include "widgets/emoji_panel.h"
#include "widgets/hover_actions.h"
#include "widgets/reaction_bar.h"

#include <QPointer>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// Installs a picker for each test whose recent list lies in the fixture's own folder, so a test
// starts with no recent emoji and its choices do not reach the next one.
class EmojiChat : public ChatScreenClients {
protected:
    void SetUp() override {
        ChatScreenClients::SetUp();
        installEmojiPicker(std::make_shared<InstalledEmojiPicker>(root.filePath(QStringLiteral("recent.json"))));
    }
    // The installed picker is global to the program, so it is taken out again before another test
    // runs.
    void TearDown() override { installEmojiPicker(nullptr); }

    // Rests the pointer on the message's bubble for the time the bar takes to show.
    QWidget *hoverBarOf(ChatClient &client, qint64 messageId) {
        MessageListView *list = shownChat(client)->messageList();
        // The row gives the bubble's place in the viewport, which is known only once the list has
        // laid the message out.
        std::optional<MessageListView::ShownRow> row;
        EXPECT_TRUE(waitUntil([&] { return (row = shownRow(client, messageId)).has_value(); }));
        // A failed EXPECT does not end the function, and ASSERT cannot be used in one that returns
        // a value, so the missing row is handled here and callers assert on the pointer.
        if (!row)
            return nullptr;
        // From outside the list, as after a bar action the pointer left and came back.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(list->viewport(), &leave);
        // Time passes between leaving and coming back, so that a bar left from an earlier action
        // is gone before the check at 349 ms.
        clock.advance(250ms);
        const QPoint onBubble = row->bubble.center();
        QMouseEvent move(QEvent::MouseMove, onBubble, list->viewport()->mapToGlobal(onBubble), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
        // The delay is pinned to the millisecond: nothing may show after 349 ms, and the bar is
        // due at 350. For a message that gets no bar the same path ends in a null result.
        clock.advance(349ms);
        EXPECT_EQ(list->hoverActions().bar(), nullptr);
        clock.advance(1ms);
        return list->hoverActions().bar();
    }

    // Reads what this client itself holds, so asking with the other person's client proves that
    // the reaction travelled through the service. An unknown conversation, message or emoji gives
    // false, which lets waitUntil ask again until it arrives.
    static bool hasReaction(const ChatClient &client, qint64 conversationId, qint64 messageId, const QString &emoji,
                            qint64 by) {
        for (const Message &message : client.state->messages(conversationId))
            if (message.id == messageId)
                for (const Reaction &reaction : message.reactions)
                    if (reaction.emoji == emoji && reaction.userIds.contains(by))
                        return true;
        return false;
    }
};

TEST_F(EmojiChat, OneReactsFromTheBarAndFromThePickerAndTheOtherSeesIt) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    runTask(bob.state->sendText(id, QStringLiteral("Regatta on Saturday?")));
    ASSERT_TRUE(waitUntil([&] { return find(alice, id, QStringLiteral("Regatta on Saturday?")).has_value(); }));
    // Safe to dereference because the ASSERT above has already seen the message in alice's state.
    const qint64 messageId = find(alice, id, QStringLiteral("Regatta on Saturday?"))->id;
    openChat(alice, id);

    QWidget *bar = hoverBarOf(alice, messageId);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    const QString thumbs = QStringLiteral("👍");
    auto *quick = bar->findChild<ReactionEmojiButton *>(QStringLiteral("react:") + thumbs);
    ASSERT_NE(quick, nullptr);
    QTest::mouseClick(quick, Qt::LeftButton);
    // Checked without a wait: the click itself has to close the bar, before the service has
    // answered. The pointer in bar is not used after this and is fetched anew for the next action.
    EXPECT_EQ(shownChat(alice)->messageList()->hoverActions().bar(), nullptr) << "an action closes the bar";
    EXPECT_TRUE(waitUntil([&] { return hasReaction(bob, id, messageId, thumbs, alice.userId); }));

    // The bar marks the reaction given; the add-reaction button opens the full picker.
    bar = hoverBarOf(alice, messageId);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->findChild<ReactionEmojiButton *>(QStringLiteral("react:") + thumbs)->isChecked());
    QTest::mouseClick(bar->findChild<QToolButton *>(QStringLiteral("more-reactions")), Qt::LeftButton);
    QToolButton *smileys = nullptr;
    // The picker opens some time after the click, so the predicate stores the tab as soon as it
    // exists. Choosing the smileys tab makes the first cell predictable whichever tab the picker
    // opened on.
    ASSERT_TRUE(waitUntil([&] { return (smileys = alice.find<QToolButton>(QStringLiteral("emoji-tab-smileys"))); }));
    QTest::mouseClick(smileys, Qt::LeftButton);
    auto *grid = alice.find<EmojiGrid>(QStringLiteral("emoji-grid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columns(), 9) << "a dialog on a wide window";
    ASSERT_EQ(grid->cells().first().emoji, QStringLiteral("😀"));
    // The grid draws its emoji as cells and not as child widgets, so the click goes to the
    // viewport at the middle of cell 0.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(0).center());
    EXPECT_TRUE(waitUntil([&] { return hasReaction(bob, id, messageId, QStringLiteral("😀"), alice.userId); }));
    EXPECT_TRUE(waitUntil([&] { return !alice.find(QStringLiteral("emoji-picker")); })) << "choosing closes the picker";

    // Reply from the bar starts a reply to the message.
    bar = hoverBarOf(alice, messageId);
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->findChild<QToolButton *>(QStringLiteral("reply")), Qt::LeftButton);
    // The reply target is optional, so it is tested for presence before its id is compared.
    EXPECT_TRUE(waitUntil([&] {
        const auto &target = shownChat(alice)->composer()->modes().replyTarget();
        return target && target->id == messageId;
    }));
}

TEST_F(EmojiChat, ADeletedMessageHasNoBarAndLosesTheOneShown) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    runTask(bob.state->sendText(id, QStringLiteral("Oops, wrong chat")));
    ASSERT_TRUE(waitUntil([&] { return find(alice, id, QStringLiteral("Oops, wrong chat")).has_value(); }));
    // A copy, so the id stays at hand after the deletion has changed the message in alice's state.
    const Message message = *find(alice, id, QStringLiteral("Oops, wrong chat"));
    openChat(alice, id);
    // The bar is left open on purpose: the deletion below has to take it away with no pointer
    // movement.
    ASSERT_NE(hoverBarOf(alice, message.id), nullptr);

    runTask(bob.state->deleteMessage(*find(bob, id, QStringLiteral("Oops, wrong chat"))));
    MessageListView *list = shownChat(alice)->messageList();
    // The deletion reaches alice's client through the service, hence the wait. The message keeps a
    // row in the list afterwards, which the second hoverBarOf relies on to find the place to rest.
    EXPECT_TRUE(waitUntil([&] { return list->hoverActions().bar() == nullptr; }));
    // Resting on it again shows nothing.
    EXPECT_EQ(hoverBarOf(alice, message.id), nullptr);
}

TEST_F(EmojiChat, TheComposersEmojiPanelWritesIntoTheField) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    // A window 500 px wide puts the panel in its narrow form, which fixes the height expected
    // below.
    ChatView *view = openChat(alice, id, {500, 800});
    Composer *composer = view->composer();
    auto *toggle = alice.find<QToolButton>(QStringLiteral("composer-emoji"));
    ASSERT_NE(toggle, nullptr);
    // The button's accessible name tells what the next press does, so it must change when the
    // panel opens.
    EXPECT_EQ(toggle->accessibleName(), l10n::tr(toggle->locale(), QStringLiteral("emoji_button")));
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(composer->emojiOpen());
    EXPECT_EQ(toggle->accessibleName(), l10n::tr(toggle->locale(), QStringLiteral("show_keyboard")));
    EXPECT_EQ(composer->emojiPanel()->height(), 290) << "under 600 px wide";
    EmojiGrid *grid = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (grid = alice.find<EmojiGrid>(QStringLiteral("emoji-grid"))); }));
    // The column count is taken from the panel's real width and not written as a number, so the
    // test holds if the layout gives the panel less than the window's 500 px.
    EXPECT_EQ(grid->columns(), EmojiPanel::columnsFor(composer->emojiPanel()->width()));
    ASSERT_EQ(grid->cells().first().emoji, QStringLiteral("😀")) << "no recent emoji yet: the smileys";

    // The caret ends up behind the text set here, so the chosen emoji is appended.
    composer->field()->setProgramText(QStringLiteral("Bonne nuit"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(0).center());
    EXPECT_EQ(composer->field()->text(), QStringLiteral("Bonne nuit😀"));
    // One press removes both UTF-16 units of the emoji; removing just one would leave half a
    // surrogate pair in the field.
    QTest::mouseClick(alice.find<QToolButton>(QStringLiteral("emoji-backspace")), Qt::LeftButton);
    EXPECT_EQ(composer->field()->text(), QStringLiteral("Bonne nuit"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(0).center());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(composer->emojiOpen());

    // Sent as typed; the next panel opens on the recent emoji.
    QTest::keyClick(composer->field(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return find(bob, id, QStringLiteral("Bonne nuit😀")).has_value(); }));
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The panel was closed in between, so the grid is looked up again and the earlier pointer is
    // not relied on.
    ASSERT_TRUE(waitUntil([&] { return (grid = alice.find<EmojiGrid>(QStringLiteral("emoji-grid"))); }));
    EXPECT_EQ(grid->cells().first().emoji, QStringLiteral("😀"));
    // The emoji was chosen twice, yet the recent list holds it once.
    EXPECT_EQ(grid->cells().size(), 1);
}

TEST_F(EmojiChat, OnlyAnEmojiChosenFromTheComposersPanelCountsAsTyping) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    Composer *composer = openChat(alice, id, {500, 800})->composer();
    // The typing frames alice's client sent, of one activity ("" for writing).
    const auto framesOf = [this](const std::string &activity) {
        const auto &received = service.realtime().received();
        return std::count_if(received.begin(), received.end(), [&](const RealtimeHub::ReceivedFrame &f) {
            return f.frame.value("type", "") == "typing" && f.frame.value("activity", "") == activity;
        });
    };
    // Set by the program, which must not count as typing either: the zero checked below covers
    // this call as well as the backspace. The moon at the end gives the backspace an emoji to
    // remove.
    composer->field()->setProgramText(QStringLiteral("Bonne nuit🌙"));
    QTest::mouseClick(alice.find<QToolButton>(QStringLiteral("composer-emoji")), Qt::LeftButton);
    EmojiGrid *grid = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (grid = alice.find<EmojiGrid>(QStringLiteral("emoji-grid"))); }));

    QTest::mouseClick(alice.find<QToolButton>(QStringLiteral("emoji-backspace")), Qt::LeftButton);
    EXPECT_EQ(composer->field()->text(), QStringLiteral("Bonne nuit"));
    // A recording mark goes at once, after anything the backspace had sent on the same socket.
    alice.state->sendTyping(id, true);
    // Waiting for this frame gives the zero below its meaning: without it, the check could pass
    // merely because a writing frame had not arrived yet.
    ASSERT_TRUE(waitUntil([&] { return framesOf("recording") == 1; }));
    EXPECT_EQ(framesOf(""), 0) << "the panel's backspace is not typing";

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(0).center());
    EXPECT_EQ(composer->field()->text(), QStringLiteral("Bonne nuit😀"));
    EXPECT_TRUE(waitUntil([&] { return framesOf("") == 1; })) << "a chosen emoji is";
    // The frame must also have an effect for the other person, so bob's state is asked too.
    EXPECT_TRUE(waitUntil([&] { return bob.state->typingKey(id).has_value(); }));
}

TEST_F(EmojiChat, EscapeClosesTheComposersPanelAndStaysInTheConversation) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ChatView *view = openChat(alice, id, {500, 800});
    const QString path = alice.root->router().currentPath();
    // A QPointer turns null when its object is destroyed, so if Escape wrongly closed the
    // conversation, the ASSERT below would fail cleanly instead of reading a dead composer.
    const QPointer<Composer> composer = view->composer();
    composer->toggleEmoji();
    ASSERT_TRUE(composer->emojiOpen());

    QTest::keyClick(composer->field(), Qt::Key_Escape);
    // Leaving would show as a changed path, and a conversation closed and reopened at the same
    // path as a different view, so both are compared.
    ASSERT_EQ(alice.root->router().currentPath(), path);
    ASSERT_EQ(shownChat(alice), view);
    ASSERT_TRUE(composer);
    EXPECT_FALSE(composer->emojiOpen());
    // The focus has to be back in the field, as the next Escape is meant for the composer with its
    // panel closed.
    EXPECT_TRUE(composer->field()->hasFocus());

    // With the panel closed, the next one leaves the conversation.
    QTest::keyClick(composer->field(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return alice.root->router().currentPath() != path; }));
}

}  // namespace
