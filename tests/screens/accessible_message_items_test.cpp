// What a screen reader finds on the messages of a conversation: each row with
// its menu, and as the row's children what a person can act on, with their
// roles, names and actions, whose default action does what a tap does.
#include "chat_list_clients.h"

#include "l10n/l10n.h"
#include "platform/url_launcher.h"

#include <QAccessible>

namespace {

// Keeps the addresses it is asked to open.
class RecordingLauncher : public UrlLauncher {
public:
    // Reports success without opening anything, so the test stays free of a browser.
    bool launch(const QUrl &url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

struct SeenItem {
    QAccessible::Role role;
    QString name;

    bool operator==(const SeenItem &) const = default;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of SeenItem; a
// failed comparison then prints the role's number and the name.
void PrintTo(const SeenItem &item, std::ostream *out) { *out << int(item.role) << " " << item.name.toStdString(); }

class AccessibleMessageItems : public ChatListClients {
protected:
    // The launcher is installed outside the fixture, so it is taken out here, where a failed
    // assert that ends a test early cannot skip it.
    ~AccessibleMessageItems() override { installUrlLauncher(nullptr); }

    // The row of the message that shows this text.
    QAccessibleInterface *rowOf(const QString &text) const {
        // The first row whose name contains the text wins, so callers pass a text that occurs in
        // one row only. Without a match the test fails and null comes back.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(this->list);
        for (int i = 0; i < list->childCount(); ++i)
            if (list->child(i)->text(QAccessible::Name).contains(text))
                return list->child(i);
        ADD_FAILURE() << "no row shows " << text.toStdString();
        return nullptr;
    }
    // Keeps the order of the children, so comparing lists also checks the order in which a screen
    // reader meets them.
    static QList<SeenItem> itemsOf(QAccessibleInterface *row) {
        QList<SeenItem> items;
        for (int i = 0; i < row->childCount(); ++i)
            items.append({row->child(i)->role(), row->child(i)->text(QAccessible::Name)});
        return items;
    }
};

TEST_F(AccessibleMessageItems, EveryItemOfAMessageHasItsRoleNameAndActionAndActsAsATap) {
    auto launcher = std::make_shared<RecordingLauncher>();
    installUrlLauncher(launcher);
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    // Sixty pieces make the text long enough to be folded; its start, ligne 0 du programme, finds
    // the row.
    QString longText;
    for (int i = 0; i < 60; ++i)
        longText += QStringLiteral("ligne %1 du programme ").arg(i);
    const QDateTime morning(QDate(2026, 3, 9), QTime(8, 0));
    seedTexts(alice, id, bob.userId,
              {QStringLiteral("Nothing to act on"), QStringLiteral("Notes at https://example.org/notes today"), longText},
              morning);
    const qint64 liked = seedTexts(alice, id, bob.userId, {QStringLiteral("Liked by both")}, morning.addSecs(600)).first();
    // Bob's state has to know the message before the loop looks it up there and reacts to it.
    runTask(bob.state->sync());
    for (Client *member : {&alice, &bob})
        runTask(member->state->toggleReaction(*member->state->findMessage(id, liked), QStringLiteral("👍")));
    // Two reactions with the same emoji make one entry with two users, which is what the name with
    // n = 2 further down counts. The window opens only after both have reached Alice's state.
    ASSERT_TRUE(waitUntil([&] { return alice.state->findMessage(id, liked)->reactions.size() == 1 &&
                                       alice.state->findMessage(id, liked)->reactions.first().userIds.size() == 2; }));
    // Fails the next send only, so that the retry at the end can succeed. Set before sendText,
    // which meets it at once.
    service.failNext("POST", QStringLiteral("/api/conversations/%1/messages").arg(id),
                     ServiceResponse::error(500, QStringLiteral("internal")));
    // sendText throws, yet the message stays in the conversation as a failed one, which gives the
    // row with retry, help and discard.
    EXPECT_THROW(runTask(alice.state->sendText(id, QStringLiteral("Did not leave"))), ApiException);
    MessageListView &view = open(alice, id, {600, 1400});
    // Expected names come from the same texts in the view's own language, so the test does not
    // depend on the language in use.
    const QLocale here = view.locale();
    const auto said = [&here](const char *key) { return l10n::tr(here, QString::fromLatin1(key)); };

    const struct {
        QString text;
        QList<SeenItem> items;
    } messages[] = {
        {QStringLiteral("Nothing to act on"), {}},
        {QStringLiteral("Notes at"), {{QAccessible::Link, QStringLiteral("https://example.org/notes")}}},
        {QStringLiteral("ligne 0 du programme"), {{QAccessible::Button, said("read_more")}}},
        {QStringLiteral("Liked by both"),
         {{QAccessible::Button,
           l10n::tr(here, QStringLiteral("reactions_count"), {{QStringLiteral("n"), QStringLiteral("2")}}) +
               QStringLiteral(": 👍")}}},
        {QStringLiteral("Did not leave"),
         {{QAccessible::Button, said("retry")}, {QAccessible::Button, said("help")}, {QAccessible::Button, said("discard")}}},
    };
    for (const auto &message : messages) {
        QAccessibleInterface *row = rowOf(message.text);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        ASSERT_NE(row->actionInterface(), nullptr);
        // The whole list is compared: a message row offers its menu and focus but no press, which
        // is left to its children.
        EXPECT_EQ(row->actionInterface()->actionNames(), (QStringList{QAccessibleActionInterface::showMenuAction(),
                                               QAccessibleActionInterface::setFocusAction()}));
        EXPECT_EQ(itemsOf(row), message.items) << message.text.toStdString();
        for (int i = 0; i < row->childCount(); ++i) {
            QAccessibleInterface *item = row->child(i);
            EXPECT_EQ(item->parent(), row);
            EXPECT_EQ(row->indexOfChild(item), i);
            EXPECT_TRUE(row->rect().contains(item->rect())) << "on its row: " << item->text(QAccessible::Name).toStdString();
            // A hit test at the item's centre, in screen coordinates, must give the very same
            // interface as child(i).
            EXPECT_EQ(row->childAt(item->rect().center().x(), item->rect().center().y()), item);
            EXPECT_TRUE(item->state().focusable);
            ASSERT_NE(item->actionInterface(), nullptr);
            EXPECT_EQ(item->actionInterface()->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(),
                                                    QAccessibleActionInterface::setFocusAction()}));
        }
    }

    // The default action does what a tap does: the link opens its address...
    rowOf(QStringLiteral("Notes at"))->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Equal lists mean that the link was opened exactly once.
    EXPECT_EQ(launcher->opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/notes"))});

    // ...read more unfolds the text, whose control then folds it...
    QAccessibleInterface *folded = rowOf(QStringLiteral("ligne 0 du programme"));
    const int foldedHeight = folded->rect().height();
    folded->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_GT(rowOf(QStringLiteral("ligne 0 du programme"))->rect().height(), foldedHeight);
    EXPECT_EQ(itemsOf(rowOf(QStringLiteral("ligne 0 du programme"))),
              (QList<SeenItem>{{QAccessible::Button, said("show_less")}}));

    // ...the item's focus action makes it the keyboard's, and retry sends the message again.
    QAccessibleInterface *retry = rowOf(QStringLiteral("Did not leave"))->child(0);
    retry->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(view.currentItem(), 0);
    // The view reports retry as its focus child exactly when it has the keyboard focus itself, so
    // this holds in an inactive window as well.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&view)->focusChild() == retry, view.hasFocus());
    retry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] {
        const QList<Message> all = alice.state->messages(id);
        return all.last().sendState == SendState::sent;
    })) << "retried, and the service took it";
    // Lets the view take up the new send state before its rows are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(itemsOf(rowOf(QStringLiteral("Did not leave"))).isEmpty()) << "the buttons went with the failure";
    // Held since before the button went, the interface must now call itself invalid.
    EXPECT_FALSE(retry->isValid());
}

// A send refused because the account's space is full offers to free space
// first, before retrying and discarding.
TEST_F(AccessibleMessageItems, AFullSpaceOffersToFreeSomeFirst) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    // Status 507 with the code storage_full is what brings the extra button, compared with the
    // plain 500 in the test above.
    service.failNext("POST", QStringLiteral("/api/conversations/%1/messages").arg(id),
                     ServiceResponse::error(507, QStringLiteral("storage_full")));
    EXPECT_THROW(runTask(alice.state->sendText(id, QStringLiteral("No room left"))), ApiException);
    MessageListView &view = open(alice, id, {600, 900});
    const QLocale here = view.locale();
    const QList<SeenItem> items = itemsOf(rowOf(QStringLiteral("No room left")));
    // At least two, so that first and last are different items; what stands between them is left
    // open.
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items.first(), (SeenItem{QAccessible::Button, l10n::tr(here, QStringLiteral("send_free_space"))}));
    EXPECT_EQ(items.last(), (SeenItem{QAccessible::Button, l10n::tr(here, QStringLiteral("discard"))}));
}

} // namespace
