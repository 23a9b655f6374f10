#include "many_clients.h"

#include "screens/chat/list/message_list_view.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QTest>

namespace {

using namespace std::chrono_literals;

// Clients of one loopback service, and a window over one of them showing a conversation's list.
class ChatListClients : public ManyClients {
protected:
    void SetUp() override {
        ManyClients::SetUp();
        // Animations end at once, so that positions can be read right after an action.
        toolkit::Theme::setCurrent(
            toolkit::Theme(toolkit::ColorScheme::fromSeed(0xFF3F51B5, false, toolkit::SchemeVariant::TonalSpot), true));
    }
    ~ChatListClients() override { window.reset(); }

    // Stores messages of a sender at the service, a minute apart from `first`, and syncs the reader.
    void seed(Client &reader, qint64 conversationId, qint64 senderId, int count, const QDateTime &first) {
        ConversationStore::Record &record = service.conversations().at(conversationId);
        for (int i = 0; i < count; ++i) {
            const Json body{{"client_id", QStringLiteral("seed-%1").arg(++_seeded).toStdString()},
                            {"kind", "text"},
                            {"text", QStringLiteral("message %1").arg(_seeded).toStdString()}};
            service.conversations().addMessage(record, senderId, body);
            record.messages.back()["created_at"] = first.addSecs(60 * i).toUTC().toString(Qt::ISODateWithMs).toStdString();
        }
        runTask(reader.state->sync());
    }

    MessageListView &open(Client &reader, qint64 conversationId, QSize size = {420, 600}) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        list = new MessageListView(*reader.state, conversationId, window.get());
        list->setGeometry(QRect(QPoint(), size));
        window->show();
        QCoreApplication::processEvents();
        return *list;
    }

    // The rows in view, newest first, by message id.
    QList<qint64> shownIds() const {
        QList<qint64> ids;
        for (const MessageListView::ShownRow &row : list->shownRows())
            ids.append(row.messageId);
        return ids;
    }
    std::optional<QRect> rectOf(qint64 messageId) const {
        for (const MessageListView::ShownRow &row : list->shownRows())
            if (row.messageId == messageId)
                return row.rect;
        return std::nullopt;
    }
    qint64 idAt(Client &client, qint64 conversationId, qsizetype fromNewest) const {
        const QList<Message> all = client.state->messages(conversationId);
        return all[all.size() - 1 - fromNewest].id;
    }
    QAbstractButton *toEndButton() const { return list->findChild<QAbstractButton *>(QStringLiteral("chat-to-end")); }
    void scrollUp(int pixels) {
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(bar->value() - pixels);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    MessageListView *list = nullptr;
    int _seeded = 0;
};

TEST_F(ChatListClients, RowsShowOldestToNewestWithDayChips) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    const QDateTime day1(QDate(2026, 3, 8), QTime(9, 0));
    seed(bob, id, alice.userId, 2, day1);
    seed(bob, id, bob.userId, 1, day1.addDays(1));
    MessageListView &view = open(bob, id);

    const QList<MessageListView::ShownRow> rows = view.shownRows();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[i].messageId, idAt(bob, id, i)) << "newest at the bottom, row " << i;
    EXPECT_LT(rows[1].rect.bottom(), rows[0].rect.top() + 1) << "each older row lies above";
    const QString dayOne = QLocale().toString(day1.date(), QStringLiteral("yyyy"));
    EXPECT_TRUE(rows[2].text.contains(QStringLiteral("message 1")));
    EXPECT_GT(rows[2].text.count(QLatin1Char('\n')), rows[1].text.count(QLatin1Char('\n')))
        << "the first message of a day carries its day chip, the second none";
    EXPECT_GT(rows[0].text.count(QLatin1Char('\n')), rows[1].text.count(QLatin1Char('\n')))
        << "the next day starts with a chip";
    EXPECT_GE(rows[0].rect.bottom(), view.viewport()->height() - 8 - 1) << "the newest row sits at the bottom";
    Q_UNUSED(dayOne);
}

TEST_F(ChatListClients, AJumpWindowStaysForOthersMessagesAndClosesOnMyOwnSend) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    seed(bob, id, alice.userId, 40, QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
    MessageListView &view = open(bob, id);
    int windowChanges = 0;
    QObject::connect(&view, &MessageListView::jumpWindowChanged, &view, [&windowChanges] { ++windowChanges; });

    // One of the eleven newest: no window, the row in view.
    const qint64 recent = idAt(bob, id, 10);
    view.focusMessage(recent);
    EXPECT_FALSE(view.hasJumpWindow());
    EXPECT_TRUE(rectOf(recent).has_value());
    EXPECT_EQ(windowChanges, 0);

    const qint64 old = idAt(bob, id, 30);
    view.focusMessage(old);
    ASSERT_TRUE(view.hasJumpWindow());
    EXPECT_EQ(windowChanges, 1);
    EXPECT_EQ(view.focusId(), old);
    EXPECT_TRUE(view.highlightOn());
    const std::optional<QRect> focused = rectOf(old);
    ASSERT_TRUE(focused.has_value());
    EXPECT_NEAR(focused->center().y(), view.viewport()->height() / 2, focused->height() / 2 + 2) << "centred";
    EXPECT_FALSE(shownIds().contains(idAt(bob, id, 19))) << "the list ends ten messages after the focused one";
    EXPECT_TRUE(toEndButton()->isVisible()) << "the to-end button shows while a window is open";

    clock.advance(1600ms);
    EXPECT_FALSE(view.highlightOn()) << "the tint goes after 1.6 s";

    send(alice, id, QStringLiteral("from alice"));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("from alice")); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.hasJumpWindow()) << "another member's message keeps the window";
    EXPECT_EQ(rectOf(old), focused) << "and the reader's place";

    runTask(bob.state->sendText(id, QStringLiteral("from bob")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.hasJumpWindow()) << "my own message closes the window";
    EXPECT_EQ(view.scrollOffset(), 0);
    EXPECT_EQ(shownIds().first(), idAt(bob, id, 0)) << "and brings the list to the newest end";
    EXPECT_EQ(windowChanges, 2);
}

TEST_F(ChatListClients, TheReadersPlaceHoldsWhenOlderPagesLoadAndMessagesArrive) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    seed(bob, id, alice.userId, 600, QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
    MessageListView &view = open(bob, id);
    const qint64 measuredAtOpen = view.measuredRows();
    EXPECT_LT(measuredAtOpen, 600) << "only the newest page is measured";

    // Scroll up until an older page is loaded; the row at the top stays where it was.
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(bar->minimum() + 50);
    QCoreApplication::processEvents();
    ASSERT_GT(view.measuredRows(), measuredAtOpen) << "an older page loaded";
    const MessageListView::ShownRow top = view.shownRows().last();
    const qint64 offset = view.scrollOffset();
    scrollUp(0);
    EXPECT_EQ(rectOf(top.messageId), top.rect);

    // A message arrives while the reader is away from the newest end.
    send(alice, id, QStringLiteral("while reading"));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("while reading")); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rectOf(top.messageId), top.rect) << "the rows in view do not move";
    EXPECT_GT(view.scrollOffset(), offset);
    EXPECT_TRUE(toEndButton()->isVisible());

    // At the newest end, a new message shows at the bottom.
    view.toEnd();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.scrollOffset(), 0);
    send(alice, id, QStringLiteral("at the end"));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("at the end")); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.scrollOffset(), 0);
    EXPECT_EQ(shownIds().first(), idAt(bob, id, 0));
    EXPECT_FALSE(toEndButton()->isVisible());
}

TEST_F(ChatListClients, TheToEndButtonShowsPastSixTenthsOfAScreenAndGoesBack) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    seed(bob, id, alice.userId, 120, QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
    MessageListView &view = open(bob, id);
    const int screen = view.viewport()->height();
    EXPECT_FALSE(toEndButton()->isVisible());

    struct Case {
        int up;
        bool shown;
    };
    for (const Case c : {Case{int(screen * 0.5), false}, Case{int(screen * 0.7), true}, Case{screen * 4, true}}) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() - c.up);
        QCoreApplication::processEvents();
        EXPECT_EQ(toEndButton()->isVisible(), c.shown) << c.up;
        if (!c.shown)
            continue;
        QTest::mouseClick(toEndButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.scrollOffset(), 0) << c.up;
        EXPECT_FALSE(toEndButton()->isVisible());
    }
    EXPECT_EQ(toEndButton()->geometry().bottomRight(), QPoint(view.width() - 13, view.height() - 13))
        << "12 from the right and bottom edges";
}

TEST_F(ChatListClients, AnEditFromTheOtherClientUpdatesOnlyItsRow) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    seed(bob, id, alice.userId, 20, QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
    send(alice, id, QStringLiteral("first"));
    send(alice, id, QStringLiteral("second"));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("second")) && shows(alice, id, QStringLiteral("second")); }));
    MessageListView &view = open(bob, id);
    const qint64 measured = view.measuredRows();
    const QList<MessageListView::ShownRow> before = view.shownRows();

    const QList<Message> mine = alice.state->messages(id);
    const Message first = *std::find_if(mine.begin(), mine.end(), [](const Message &m) { return m.text == QStringLiteral("first"); });
    runTask(alice.state->editMessage(first, QStringLiteral("first, edited with a much longer text that wraps onto more lines "
                                                           "than the original one did in a narrow window")));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("first, edited with a much longer text that wraps onto "
                                                                      "more lines than the original one did in a narrow window")); }));
    QCoreApplication::processEvents();

    const QList<MessageListView::ShownRow> after = view.shownRows();
    ASSERT_GE(after.size(), 2);
    EXPECT_EQ(after[1].messageId, before[1].messageId);
    EXPECT_LE(view.measuredRows() - measured, 2) << "only the edited row is measured again (as it arrives sealed, then opened)";
    EXPECT_EQ(after[0].rect, before[0].rect) << "the newest row stays at the bottom";
    EXPECT_GT(after[1].rect.height(), before[1].rect.height());
    EXPECT_TRUE(after[1].text.contains(QStringLiteral("edited with")));
}

} // namespace
