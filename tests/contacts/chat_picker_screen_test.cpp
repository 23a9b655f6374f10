/*
 * Checks that Space ticks and unticks a row of the chat picker and that the keyboard focus is on
 * the same row afterwards. Alice and Bob are connected in the service and Alice syncs before the
 * picker is built, so that Bob has a row in it.
 */
#include "chat_window.h"
#include "people_store.h"

#include "screens/chat_picker/chat_picker_screen.h"

#include <QAbstractButton>
#include <QApplication>

// Ticking a row from the keyboard rebuilds the lists: the keyboard stays on
// the row it ticked, so that a reader can go on from there.
TEST_F(ChatClients, TheChatPickerKeepsTheKeyboardOnTheTickedRow) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    service.people().connect(alice.userId, bob.userId);
    runTask(alice.state->sync());
    ChatPickerScreen::Options options;
    options.title = QStringLiteral("forward_to");
    options.confirmLabel = QStringLiteral("send");
    options.confirmIcon = QStringLiteral("send");
    options.action = [](qint64) -> QCoro::Task<> { co_return; };
    ChatPickerScreen picker(*alice.state, options);
    picker.resize(420, 800);
    picker.show();
    picker.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    const QString key = QStringLiteral("pick-user-%1").arg(bob.userId);
    // Looked up by key at each use: ticking rebuilds the lists, so a pointer kept from before
    // could be to a deleted button.
    const auto row = [&] { return picker.findChild<QAbstractButton *>(key); };
    ASSERT_NE(row(), nullptr);
    row()->setFocus();
    for (const bool picked : {true, false}) {
        QTest::keyClick(row(), Qt::Key_Space);
        // The first press brings the selection to 1, the second back to 0.
        ASSERT_TRUE(waitUntil([&] { return picker.selection().size() == (picked ? 1 : 0); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), row()) << picked;
    }
}
