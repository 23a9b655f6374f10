// The message list by keyboard alone, through real key events: a current
// message that the arrow keys, Home and End move and keep in view, and on it
// the items that Tab, Shift+Tab and Enter reach and act on.
#include "chat_list_clients.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// Adds a text field in front of the list, so that Tab and Shift+Tab have somewhere to go when they
// leave it. The helpers use the list that open() puts in place, so openWithKeyboard has to run
// before any of them.
class MessageKeyboard : public ChatListClients {
protected:
    // The list in an active window after a field, as in a screen, with the keyboard in the list (or the field).
    MessageListView &openWithKeyboard(Client &reader, qint64 conversationId, bool inList = true) {
        MessageListView &view = open(reader, conversationId);
        before = new QLineEdit(window.get());
        before->setGeometry(0, 0, 10, 10);
        before->show();
        // The field is created after the list, so without this call it would come after it in the
        // tab order.
        QWidget::setTabOrder(before, &view);
        window->activateWindow();
        // A widget has the keyboard focus only while its window is active, so the focus checks
        // would fail if the test went on before activation.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        if (inList)
            view.setFocus(Qt::TabFocusReason);
        else
            before->setFocus();
        return view;
    }
    // Sends the key to the list itself, wherever the focus is, then runs pending events so that
    // scrolling and focus changes are done before the next check.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(list, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }
    // Finds the row key of a message among the rows now shown. A message that is scrolled out of
    // view gives an empty string, so compare with currentKey() only once the message should be
    // visible.
    QString keyOf(qint64 messageId) const {
        for (const MessageListView::ShownRow &row : list->shownRows())
            if (row.messageId == messageId)
                return row.key;
        return {};
    }
    // True only if the whole row fits inside the viewport. A row cut off at an edge does not
    // count.
    bool inView(qint64 messageId) const {
        const std::optional<QRect> rect = rectOf(messageId);
        return rect && list->viewport()->rect().contains(*rect);
    }
    // Asks the list for its focused child anew each time, since the answer changes with the
    // current message and the current item.
    QAccessibleInterface *spokenFocus() const { return QAccessible::queryAccessibleInterface(list)->focusChild(); }

    QLineEdit *before = nullptr;
};

TEST_F(MessageKeyboard, ArrowsHomeAndEndMoveTheCurrentMessageAndKeepItInView) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    seed(bob, id, alice.userId, 120, QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
    MessageListView &view = openWithKeyboard(bob, id);
    ASSERT_TRUE(view.hasFocus());
    EXPECT_EQ(view.currentKey(), keyOf(idAt(bob, id, 0))) << "the keyboard starts on the newest message";
    EXPECT_EQ(view.currentItem(), -1);

    // Each step names the message that must be current afterwards, counted from the newest. With
    // 120 messages Home leads to 119, and the last Down, pressed on the newest message, has to
    // stay at 0.
    const struct {
        int key;
        qsizetype fromNewest;
    } steps[] = {{Qt::Key_Up, 1}, {Qt::Key_Up, 2}, {Qt::Key_Down, 1}, {Qt::Key_Home, 119}, {Qt::Key_Down, 118},
                 {Qt::Key_End, 0}, {Qt::Key_Down, 0}};
    for (const auto &step : steps) {
        press(step.key);
        const qint64 current = idAt(bob, id, step.fromNewest);
        EXPECT_EQ(view.currentKey(), keyOf(current)) << "after key " << step.key << ", message " << step.fromNewest;
        EXPECT_TRUE(inView(current)) << "message " << step.fromNewest << " is brought into view";
        QAccessibleInterface *focused = spokenFocus();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused->state().focused);
        // Seeded texts are numbered from the oldest, the reverse of fromNewest: one step up from
        // the newest is "message 119".
        EXPECT_TRUE(focused->text(QAccessible::Name).contains(QStringLiteral("message %1").arg(120 - step.fromNewest)))
            << "a screen reader follows the current message";
    }
    EXPECT_EQ(view.scrollOffset(), 0) << "End goes back to the newest end";

    // The reader scrolled away with the pointer: the next key brings the current message back into view.
    scrollUp(2000);
    // Makes sure the target is really out of view, so that finding it in view afterwards can only
    // be the work of the key.
    ASSERT_FALSE(rectOf(idAt(bob, id, 1)).has_value());
    press(Qt::Key_Up);
    EXPECT_TRUE(inView(idAt(bob, id, 1)));
}

TEST_F(MessageKeyboard, AClickThatGivesTheListTheFocusLeavesItWhereItIs) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    seed(bob, id, alice.userId, 40, QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
    // The keyboard starts in the field, so the click below is what gives the list the focus.
    MessageListView &view = openWithKeyboard(bob, id, false);
    scrollUp(20);  // the newest row, half in view, is the one the keyboard starts on
    const qint64 offset = view.scrollOffset();
    ASSERT_GT(offset, 0);

    // The click lands near the top, on an older row. The current message is still the newest one,
    // so a click neither picks a message nor scrolls to one.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(view.viewport()->width() / 2, 40));
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.hasFocus());
    EXPECT_EQ(view.scrollOffset(), offset) << "the list does not move under the pointer";
    EXPECT_EQ(view.currentKey(), keyOf(idAt(bob, id, 0)));
    // Down cannot go past the newest message, but the key still scrolls the current one fully into
    // view.
    press(Qt::Key_Down);
    EXPECT_EQ(view.scrollOffset(), 0) << "the keys bring it into view";
}

TEST_F(MessageKeyboard, TabAndEnterReachTheItemsOfTheCurrentMessageAndActOnThem) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    // The link stands at the start, so it is within the folded excerpt and comes before "Read
    // more": item 0 is the link, item 1 the control.
    QString longText = QStringLiteral("See https://example.org/a first. ");
    for (int i = 0; i < 60; ++i)
        longText += QStringLiteral("ligne %1 du programme ").arg(i);
    seedTexts(bob, id, alice.userId, {longText, QStringLiteral("the newest")}, QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
    MessageListView &view = openWithKeyboard(bob, id);
    QSignalSpy menus(&view, &MessageListView::actionsRequested);

    // With no item to go to, Tab passes to the next widget, and the window's tab order wraps round
    // to the field.
    press(Qt::Key_Tab);
    EXPECT_TRUE(before->hasFocus()) << "the newest message has no items: Tab leaves the list";
    view.setFocus(Qt::BacktabFocusReason);
    press(Qt::Key_Up);
    const QString folded = keyOf(idAt(bob, id, 1));
    ASSERT_EQ(view.currentKey(), folded);
    const int foldedHeight = rectOf(idAt(bob, id, 1))->height();

    // The steps form one walk, each starting where the last one ended: forward to the control,
    // back to the link, Escape to the message, Enter to its first item, Tab to the control and
    // Enter to unfold. Activating the control keeps it current but changes its name.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int item;      // then current: -1 the message
        QString name;  // of what a screen reader then finds focused
    } steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, 0, QStringLiteral("https://example.org/a")},
        {Qt::Key_Tab, Qt::NoModifier, 1, QStringLiteral("Read more")},
        {Qt::Key_Backtab, Qt::ShiftModifier, 0, QStringLiteral("https://example.org/a")},
        {Qt::Key_Escape, Qt::NoModifier, -1, {}},
        {Qt::Key_Return, Qt::NoModifier, 0, QStringLiteral("https://example.org/a")},
        {Qt::Key_Tab, Qt::NoModifier, 1, QStringLiteral("Read more")},
        {Qt::Key_Return, Qt::NoModifier, 1, QStringLiteral("Show less")},
    };
    // The item names are translated, so the language is fixed before they are compared.
    view.setLocale(QLocale(QStringLiteral("en")));
    QCoreApplication::processEvents();
    for (const auto &step : steps) {
        press(step.key, step.modifiers);
        EXPECT_TRUE(view.hasFocus());
        EXPECT_EQ(view.currentKey(), folded);
        EXPECT_EQ(view.currentItem(), step.item) << "after key " << step.key;
        QAccessibleInterface *focused = spokenFocus();
        ASSERT_NE(focused, nullptr);
        // The role tells what kind of thing has the focus: the message itself for -1, the link for
        // 0 and the control for 1.
        EXPECT_EQ(focused->role(), step.item < 0 ? QAccessible::ListItem
                                   : step.item == 0 ? QAccessible::Link
                                                    : QAccessible::Button);
        if (!step.name.isEmpty()) {
            EXPECT_EQ(focused->text(QAccessible::Name), step.name);
        }
    }
    EXPECT_GT(rectOf(idAt(bob, id, 1))->height(), foldedHeight) << "Enter on read more unfolds the text";
    const std::optional<QRect> control = spokenFocus() ? std::optional(spokenFocus()->rect()) : std::nullopt;
    ASSERT_TRUE(control.has_value());
    // The spoken rectangle is in screen coordinates, so the viewport is mapped to the screen
    // before the two are compared.
    EXPECT_TRUE(QRect(view.viewport()->mapToGlobal(QPoint()), view.viewport()->size()).contains(*control))
        << "and its control, which moved down, stays in view";

    // The current item wears a ring while the list has the focus, and nothing else changes.
    ASSERT_TRUE(view.hasFocus());
    // The two pictures are taken with nothing but a change of focus between them, so any differing
    // pixel comes from the focus.
    const QImage focused = view.viewport()->grab().toImage();
    before->setFocus();
    QCoreApplication::processEvents();
    ASSERT_FALSE(view.hasFocus());
    const QImage unfocused = view.viewport()->grab().toImage();
    view.setFocus();
    QCoreApplication::processEvents();
    const QList<MessageListView::ShownRow> rows = view.shownRows();
    const auto unfolded = std::ranges::find(rows, folded, &MessageListView::ShownRow::key);
    ASSERT_NE(unfolded, rows.end());
    ASSERT_EQ(unfolded->items.size(), 2);
    // The area allowed to change is the item's rectangle plus 5 pixels at each side and 4 above
    // and below: an item of 80 by 20 gives 90 by 28.
    const QRect ring = unfolded->items[1].rect.adjusted(-5, -4, 5, 4);
    // Each differing pixel sets one of the two flags, depending on whether it lies in that area.
    // One pixel outside is enough to fail the test.
    bool ringShown = false;
    bool elsewhere = false;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y))
                (ring.contains(x, y) ? ringShown : elsewhere) = true;
    EXPECT_TRUE(ringShown);
    EXPECT_FALSE(elsewhere);

    // The menu key and Shift+F10 open the current message's menu.
    press(Qt::Key_F10, Qt::ShiftModifier);
    // The menu key reaches a widget as a context menu event with the Keyboard reason, so it is
    // sent directly. The message is chosen by the current row and not by the event's position.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(1, 1), view.viewport()->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(view.viewport(), &menuKey);
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0].first().toLongLong(), idAt(bob, id, 1));
    EXPECT_EQ(menus[1].first().toLongLong(), idAt(bob, id, 1));

    // Shift+Tab walks back through the items to the message, then leaves the list.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view.currentItem(), -1);
    EXPECT_TRUE(view.hasFocus());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
}

TEST_F(MessageKeyboard, AFailedSendIsRetriedOrDiscardedByKeyboard) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    failSends(alice, id, {QStringLiteral("first try"), QStringLiteral("second try")});
    MessageListView &view = openWithKeyboard(alice, id);

    // The newest: Tab to retry, Tab to help, Tab to discard, Enter.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(view.currentItem(), 2);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return alice.state->messages(id).size() == 1; })) << "the newest failed send is gone";
    QCoreApplication::processEvents();

    // The discarded message was the current one, so End makes the remaining message current
    // whatever the list chose after the removal.
    press(Qt::Key_End);
    press(Qt::Key_Return);
    EXPECT_EQ(view.currentItem(), 0) << "Enter on a message goes to its first item";
    // The first Enter only moved to retry; this second one presses it.
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const QList<Message> all = alice.state->messages(id);
        return all.size() == 1 && all.first().sendState == SendState::sent;
    })) << "retried, and the service took it";
}

} // namespace
