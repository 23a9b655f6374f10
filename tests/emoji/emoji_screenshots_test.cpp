// The full picker, the composer's emoji panel and the hover bar in the four
// languages, light and dark, narrow and wide, checked by the layout check and
// saved under the build folder's "screenshots/emoji/" for review.
#include "build_paths.h"
#include "chat_screen_window.h"
#include "emoji_grid.h"
#include "installed_emoji_picker.h"
#include "layout_check.h"

#include "widgets/hover_actions.h"
#include "widgets/pick_emoji.h"

#include <QDir>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// Computed during static initialization, before a test runs. The test calls mkpath on it ahead of
// the first image.
const QString shotFolder = screenshotFolder(QStringLiteral("emoji"));

class EmojiShots : public ChatScreenClients {
protected:
    // The base set-up goes first, then the picker is installed with its recent-emoji file under
    // the fixture's root.
    void SetUp() override {
        ChatScreenClients::SetUp();
        installEmojiPicker(std::make_shared<InstalledEmojiPicker>(root.filePath(QStringLiteral("recent.json"))));
    }
    // Takes back what SetUp installed, so a picker bound to this fixture's root is not left for
    // whatever test runs next.
    void TearDown() override { installEmojiPicker(nullptr); }
};

TEST_F(EmojiShots, PickerPanelAndHoverBar) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    runTask(bob.state->sendText(id, QStringLiteral("On part à quelle heure demain ?")));
    runTask(alice.state->sendText(id, QStringLiteral("Vers 7 h, le vent se lève après 👋")));
    // Bob's message reaches Alice's client some time after his send finishes, so the lookups
    // below, which dereference the result, must wait until it is there.
    ASSERT_TRUE(waitUntil([&] { return find(alice, id, QStringLiteral("On part à quelle heure demain ?")).has_value(); }));
    const qint64 theirs = find(alice, id, QStringLiteral("On part à quelle heure demain ?"))->id;
    runTask(alice.state->toggleReaction(*find(alice, id, QStringLiteral("On part à quelle heure demain ?")),
                                        QStringLiteral("👍")));
    QDir().mkpath(shotFolder);
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("it")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool wide : {false, true}) {
                // A suffix reads like "fr_dark_wide.png", giving "hover_bar_fr_dark_wide.png".
                // Four languages, two themes and two widths make 16 rounds of four images, 64 in
                // all, and no name repeats.
                const QString suffix = QStringLiteral("%1_%2_%3.png")
                                           .arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                // Lets go of the previous round's window first, so each round opens its chat
                // afresh in its own language, theme and size.
                alice.window.reset();
                ChatView *view = openChat(alice, id, wide ? QSize(1200, 800) : QSize(420, 800));
                ASSERT_NE(view, nullptr);

                // The hover bar over the other person's message, its reaction marked.
                std::optional<MessageListView::ShownRow> row;
                // The assignment sits inside the condition, so row holds the very value that ended
                // the wait and is filled from here on.
                ASSERT_TRUE(waitUntil([&] { return (row = shownRow(alice, theirs)).has_value(); }));
                MessageListView *list = view->messageList();
                const QPoint onBubble = row->bubble.center();
                // No real pointer is moved. The event is built with matching local and global
                // positions and no button held, then delivered straight to the viewport.
                QMouseEvent move(QEvent::MouseMove, onBubble, list->viewport()->mapToGlobal(onBubble), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(list->viewport(), &move);
                // The test clock steps over the hover delay at once, whereas the qWait below
                // spends real time with the event loop running, so that the bar can be painted
                // before the picture.
                clock.advance(350ms);
                ASSERT_NE(list->hoverActions().bar(), nullptr);
                QTest::qWait(150);
                EXPECT_TRUE(cleanLayout(alice.window.get(), shotFolder + QStringLiteral("/hover_bar_") + suffix));
                // The bar has to be gone before the panel opens, or it would appear in the next
                // pictures too.
                list->hoverActions().close();

                // The composer's panel on the smileys.
                view->composer()->toggleEmoji();
                ASSERT_TRUE(waitUntil([&] { return alice.find<EmojiGrid>(QStringLiteral("emoji-grid")) != nullptr; }));
                QTest::qWait(50);
                EXPECT_TRUE(cleanLayout(alice.window.get(), shotFolder + QStringLiteral("/panel_") + suffix));
                // The second toggle closes the panel again, leaving the chat bare beneath the full
                // picker.
                view->composer()->toggleEmoji();

                // The full picker: a dialog when wide, a sheet when narrow, searching in the language.
                auto picked = pickEmoji(view);
                QToolButton *search = nullptr;
                // The pick is still pending here. Running its task now would block until a choice
                // was made, so the test drives the open picker first and collects the result last.
                ASSERT_TRUE(waitUntil([&] { return (search = alice.find<QToolButton>(QStringLiteral("emoji-search"))); }));
                QTest::mouseClick(alice.find<QToolButton>(QStringLiteral("emoji-tab-animals")), Qt::LeftButton);
                QTest::qWait(350);
                EXPECT_TRUE(cleanLayout(alice.window.get(), shotFolder + QStringLiteral("/picker_") + suffix));
                QTest::mouseClick(search, Qt::LeftButton);
                typeInto(alice.find(QStringLiteral("emoji-search-field")), QStringLiteral("co"));
                QTest::qWait(50);
                EXPECT_TRUE(cleanLayout(alice.window.get(), shotFolder + QStringLiteral("/search_") + suffix));
                // Dismissing the picker without a choice is what lets the pending task end. It
                // yields no emoji, and the 5 s limit keeps a stuck picker from hanging the test.
                toolkit::OverlayHost::of(view)->dismissTop();
                EXPECT_EQ(runTask(std::move(picked), 5s), std::nullopt);
            }
        }
    }
}

}  // namespace
