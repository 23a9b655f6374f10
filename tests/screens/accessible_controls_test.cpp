// What a screen reader finds of each kind of control: its role, its name, its
// states and the actions it offers, and that its default action does what a
// click does.
#include "screens/home/chat_item_model.h"
#include "screens/home/chat_list_view.h"
#include "toolkit/accessibility.h"
#include "widgets/chat_list_parts.h"

#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Qt makes the interface on demand and keeps it, so callers must not delete it. The check here
// only records a failure; callers assert on the result before they use it.
QAccessibleInterface *spoken(QWidget *widget) {
    QAccessibleInterface *found = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(found, nullptr);
    return found;
}

// A control without an action interface gives an empty list, so that a check for an action fails
// instead of crashing.
QStringList actionsOf(QAccessibleInterface *control) {
    QAccessibleActionInterface *actions = control->actionInterface();
    return actions ? actions->actionNames() : QStringList();
}

// One kind of button: how it is made inside a host, and what a screen reader
// should find of it.
struct ButtonKind {
    // Also the test's name once its spaces are underscores, so it has to be unique and made of
    // letters, digits and spaces.
    const char *kind;
    std::function<QAbstractButton *(QWidget *host, int *pressed)> make;
    QAccessible::Role role;
    QString name;
    // Apart from selected, because a current tab reports both while a current filter chip reports
    // checked alone.
    bool checked;
    bool selected;
};

class AccessibleButtons : public testing::TestWithParam<ButtonKind> {};

TEST_P(AccessibleButtons, HaveTheirRoleNameAndStatesAndPressLikeAClick) {
    const ButtonKind &kind = GetParam();
    QWidget host;
    host.setLocale(QLocale(QStringLiteral("en")));
    host.setLayout(new QVBoxLayout);
    int pressed = 0;
    QAbstractButton *button = kind.make(&host, &pressed);
    host.show();

    QAccessibleInterface *control = spoken(button);
    ASSERT_NE(control, nullptr);
    // Role, name and states are read before the press, which would toggle a checkable button such
    // as the tabs.
    EXPECT_EQ(control->role(), kind.role) << kind.kind;
    EXPECT_EQ(control->text(QAccessible::Name), kind.name) << kind.kind;
    EXPECT_EQ(bool(control->state().checked), kind.checked) << kind.kind;
    EXPECT_EQ(bool(control->state().selected), kind.selected) << kind.kind;
    EXPECT_TRUE(control->state().focusable) << kind.kind;
    ASSERT_TRUE(actionsOf(control).contains(QAccessibleActionInterface::pressAction())) << kind.kind;

    control->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Qt's own buttons show the press for a moment before they click.
    EXPECT_TRUE(QTest::qWaitFor([&pressed] { return pressed > 0; }, 2000));
    // The wait ends at the first press; an exact 1 then also rules out a second one counted by now
    // and the 100 that a wrong filter adds.
    EXPECT_EQ(pressed, 1) << kind.kind << ": the default action does what a click does";
    control->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    // Focus needs an active window, which not every test platform gives, so an inactive host
    // passes too.
    EXPECT_TRUE(button->hasFocus() || !host.isActiveWindow()) << kind.kind;
}

// The filter chip of a filter, from a bar whose current filter is "all" and
// which counts three unread chats.
QAbstractButton *filterChip(QWidget *host, int *pressed, ChatFilter wanted) {
    // A choice of the wanted filter adds 1, a choice of any other 100, so a chip that picks the
    // wrong filter cannot pass as one press.
    auto *bar = new ChatFilterBar(
        ChatFilter::all, [pressed, wanted](ChatFilter chosen) { *pressed += chosen == wanted ? 1 : 100; }, 3, host);
    host->layout()->addWidget(bar);
    const QList<QAbstractButton *> chips = bar->findChildren<QAbstractButton *>();
    // The chips are expected in the order of allChatFilters, so the filter's position there is the
    // chip's index. The filter must be in that list: a miss would give the index one past its end.
    return chips.at(int(std::find(allChatFilters.begin(), allChatFilters.end(), wanted) - allChatFilters.begin()));
}

// A button that paints itself, as the rail's items do.
class PaintedButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves paintEvent pure virtual, so the class needs this body to be created
    // at all.
    void paintEvent(QPaintEvent *) override {}
};

QAbstractButton *tab(QWidget *host, int *pressed, bool current) {
    auto *button = new PaintedButton(host);
    button->setText(QStringLiteral("Chats"));
    // Has to come first: setChecked does nothing on a button that is not checkable.
    button->setCheckable(true);
    button->setChecked(current);
    toolkit::setAccessibleRole(button, QAccessible::PageTab);
    QObject::connect(button, &QAbstractButton::clicked, host, [pressed] { ++*pressed; });
    host->layout()->addWidget(button);
    return button;
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, AccessibleButtons,
    testing::Values(
        ButtonKind{"current filter chip", [](QWidget *host, int *pressed) { return filterChip(host, pressed, ChatFilter::all); },
                   QAccessible::RadioButton, QStringLiteral("All"), true, false},
        ButtonKind{"filter chip with a count",
                   [](QWidget *host, int *pressed) { return filterChip(host, pressed, ChatFilter::unread); },
                   QAccessible::RadioButton, QStringLiteral("Unread 3"), false, false},
        ButtonKind{"current navigation tab", [](QWidget *host, int *pressed) { return tab(host, pressed, true); },
                   QAccessible::PageTab, QStringLiteral("Chats"), true, true},
        ButtonKind{"other navigation tab", [](QWidget *host, int *pressed) { return tab(host, pressed, false); },
                   QAccessible::PageTab, QStringLiteral("Chats"), false, false},
        ButtonKind{"round icon button",
                   [](QWidget *host, int *pressed) {
                       auto *button = new RoundButton(QStringLiteral("search"), QStringLiteral("Search"), false, host);
                       QObject::connect(button, &QAbstractButton::clicked, host, [pressed] { ++*pressed; });
                       host->layout()->addWidget(button);
                       return button;
                   },
                   QAccessible::Button, QStringLiteral("Search"), false, false}),
    [](const testing::TestParamInfo<ButtonKind> &info) {
        // Test names may not hold spaces: round icon button becomes round_icon_button.
        std::string name = info.param.kind;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

ChatListEntry conversationEntry(qint64 id) {
    ChatListEntry entry;
    entry.item = {ChatItemKind::conversation, QStringLiteral("chat-%1").arg(id), id};
    return entry;
}

TEST(AccessibleConversationRows, ReadWhatTheRowShowsAreSelectedWhenOpenAndOpenByTheirDefaultAction) {
    ChatItemModel model;
    // Chat 1 is open, read and without unread messages, chat 2 is closed with two unread and no
    // tick, so between them the rows cover both forms of the name.
    const auto tiles = [](qint64 id) {
        TileView tile;
        tile.conversationId = id;
        tile.title = id == 1 ? QStringLiteral("Bob") : QStringLiteral("Carol");
        tile.preview = id == 1 ? QStringLiteral("See you") : QStringLiteral("مرحبا");
        tile.time = QStringLiteral("10:42");
        tile.unread = id == 2 ? 2 : 0;
        tile.status = id == 1 ? std::optional(TickState::read) : std::nullopt;
        tile.open = id == 1;
        return tile;
    };
    model.setEntries({conversationEntry(1), conversationEntry(2)}, tiles);
    std::unique_ptr<QListView> view(makeChatListView(&model));
    view->setLocale(QLocale(QStringLiteral("en")));
    view->resize(360, 400);
    view->show();
    // Has to listen before the press action, as a spy records only what is emitted after it was
    // made.
    QSignalSpy opened(view.get(), &QAbstractItemView::activated);

    QAccessibleInterface *list = spoken(view.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 2);
    struct Row {
        QString name;
        bool selected;
    };
    // The name joins what the row shows from title to time. Second place goes to the tick for Bob
    // and to the unread count for Carol.
    const Row rows[] = {{QStringLiteral("Bob, Read, See you, 10:42"), true},
                        {QStringLiteral("Carol, 2 unread message(s), مرحبا, 10:42"), false}};
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface *row = list->child(i);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), rows[i].name);
        EXPECT_TRUE(row->state().selectable);
        EXPECT_EQ(bool(row->state().selected), rows[i].selected) << "the open conversation is the selected row";
        EXPECT_EQ(list->indexOfChild(row), i);
        // rect and childAt both use screen coordinates, so the centre goes in unchanged.
        EXPECT_EQ(list->childAt(row->rect().center().x(), row->rect().center().y()), row);
        EXPECT_EQ(actionsOf(row), (QStringList{QAccessibleActionInterface::pressAction(),
                                               QAccessibleActionInterface::showMenuAction(),
                                               QAccessibleActionInterface::setFocusAction()}));
    }

    list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().value<QModelIndex>().row(), 1) << "the row opens as by Enter";
    QSignalSpy menus(view.get(), &QWidget::customContextMenuRequested);
    list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_EQ(menus.size(), 1);
    // The signal of a scroll area carries a viewport position, which is what indexAt takes.
    EXPECT_EQ(view->indexAt(menus.first().first().toPoint()).row(), 0) << "the menu is the row's, as by a secondary click";

    // A row that the list shows as a widget is that widget, with its controls.
    model.setEntries({ChatListEntry{ChatItem{ChatItemKind::block, QStringLiteral("list-empty")}}, conversationEntry(1),
                      conversationEntry(2)},
                     tiles);
    auto *empty = new QPushButton(QStringLiteral("New chat"));
    // The view takes ownership of the button, which was made without a parent.
    view->setIndexWidget(model.index(0), empty);
    ASSERT_EQ(list->childCount(), 3);
    EXPECT_EQ(list->child(0), QAccessible::queryAccessibleInterface(empty));
    EXPECT_EQ(list->indexOfChild(list->child(0)), 0);
    // The block in front moves each conversation down by one, so Carol is child 2 here.
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), rows[1].name);
    model.setEntries({conversationEntry(1), conversationEntry(2)}, tiles);

    // A row keeps its interface while it moves, and is gone with its conversation.
    QAccessibleInterface *carol = list->child(1);
    // Only the order changes: Carol goes from child 1 to child 0 and must keep the same interface
    // object, since a screen reader may hold on to it.
    model.setEntries({conversationEntry(2), conversationEntry(1)}, tiles);
    EXPECT_EQ(list->child(0), carol);
    model.setEntries({conversationEntry(1)}, tiles);
    // The pointer is still used after its row has gone, so the interface has to outlive the row
    // and answer that it is no longer valid.
    EXPECT_FALSE(carol->isValid());
    EXPECT_EQ(list->childCount(), 1);
}

} // namespace
