#include "chat_window.h"
#include "fake_file_dialogs.h"
#include "people_store.h"

#include "screens/groups/group_info_screen.h"
#include "widgets/avatar.h"
#include "screens/groups/new_group_screen.h"
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

QString snack(const ChatClient &client) {
    auto *host = client.window->findChild<toolkit::SnackBarHost *>();
    return host ? host->currentText() : QString();
}

// Clicks the visible control with that key once it shows.
void press(ChatClient &client, const QString &key) {
    ASSERT_TRUE(waitUntil([&] { return client.find(key) != nullptr && client.find(key)->isEnabled(); })) << key.toStdString();
    QWidget *control = client.find(key);
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

void type(ChatClient &client, const QString &key, const QString &text) {
    auto *field = client.find<QLineEdit>(key);
    ASSERT_NE(field, nullptr) << key.toStdString();
    field->setFocus();
    field->selectAll();
    field->insert(text);
}

// The values of the member menu on a row, in order; the menu is closed again.
QStringList memberMenu(ChatClient &client, qint64 userId) {
    press(client, QStringLiteral("group-member-menu-%1").arg(userId));
    QStringList values;
    EXPECT_TRUE(waitUntil([&] { return client.find(QStringLiteral("member-menu-report")) != nullptr; }));
    for (const char *value : {"admin", "member", "owner", "remove", "report"})
        if (client.find(QStringLiteral("member-menu-") + QLatin1String(value)))
            values << QLatin1String(value);
    client.window->findChild<toolkit::OverlayHost *>()->dismissTop();
    EXPECT_TRUE(waitUntil([&] { return client.find(QStringLiteral("member-menu-report")) == nullptr; }));
    return values;
}

// Chooses an entry of the member menu on a row.
void choose(ChatClient &client, qint64 userId, const QString &value) {
    press(client, QStringLiteral("group-member-menu-%1").arg(userId));
    press(client, QStringLiteral("member-menu-") + value);
}

QString roleOf(const ChatClient &client, qint64 group, qint64 userId) {
    const auto found = client.state->conversations().find(group);
    if (found == client.state->conversations().end())
        return {};
    const std::optional<Member> member = found->second.member(userId);
    return member && !member->leftAt ? member->role : QString();
}

QByteArray pngOf(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class Groups : public ChatClients {
protected:
    void befriend(ChatClient &one, ChatClient &other) {
        runTask(one.state->addByEmail(other.state->me()->email));
        ASSERT_TRUE(waitUntil([&] { return !other.state->incoming().isEmpty(); }));
        runTask(other.state->acceptRequest(other.state->incoming().first()));
        ASSERT_TRUE(waitUntil([&] { return one.state->contacts().contains(other.userId); }));
    }

    void open(ChatClient &client, const QString &path, const QString &page) {
        if (!client.window)
            client.openWindow({420, 860});
        client.root->router().go(path);
        ASSERT_TRUE(waitUntil([&] { return client.find(page) != nullptr; })) << path.toStdString();
    }

    FakeFileDialogs dialogs;
};

}  // namespace

// The path of a group's life through the pages, each step seen by the others:
// Alice creates it with Bob and Carol and a photo, makes Bob an admin, Bob
// removes Carol, Alice hands the group to Bob and leaves it.
TEST_F(Groups, ThreePeopleThroughCreationRolesRemovalOwnershipAndLeaving) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    befriend(alice, bob);
    befriend(alice, carol);

    open(alice, QStringLiteral("/new-group"), QStringLiteral("new-group-page"));
    EXPECT_FALSE(alice.find(QStringLiteral("new-group-create"))->isEnabled());
    type(alice, QStringLiteral("new-group-name"), QStringLiteral("   "));
    press(alice, QStringLiteral("pick-contact-%1").arg(bob.userId));
    // Spaces are no name.
    EXPECT_TRUE(waitUntil([&] { return alice.find<NewGroupScreen>(QStringLiteral("new-group-page"))->selected().size() == 1; }));
    EXPECT_FALSE(alice.find(QStringLiteral("new-group-create"))->isEnabled());
    type(alice, QStringLiteral("new-group-name"), QStringLiteral("  Harbour crew "));
    EXPECT_TRUE(alice.find(QStringLiteral("new-group-create"))->isEnabled());
    // Unticking empties the selection again.
    press(alice, QStringLiteral("pick-contact-%1").arg(bob.userId));
    EXPECT_TRUE(waitUntil([&] { return !alice.find(QStringLiteral("new-group-create"))->isEnabled(); }));
    press(alice, QStringLiteral("pick-contact-%1").arg(carol.userId));
    press(alice, QStringLiteral("pick-contact-%1").arg(bob.userId));
    alice.find<QPlainTextEdit>(QStringLiteral("new-group-description"))->setPlainText(QStringLiteral(" Boats and tides "));
    // The photo: the picked picture made square.
    QTemporaryDir pictures;
    const QString wide = pictures.filePath(QStringLiteral("wide.png"));
    QFile file(wide);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngOf({900, 600}));
    file.close();
    dialogs.chosen = {wide};
    press(alice, QStringLiteral("group-photo-change"));
    ASSERT_TRUE(waitUntil([&] {
        QWidget *photo = alice.find(QStringLiteral("group-photo"));
        const Avatar *picture = photo ? photo->findChild<Avatar *>() : nullptr;
        return picture && picture->hasPicture();
    }));
    press(alice, QStringLiteral("new-group-create"));
    // Pressed twice while the first runs: still one group.
    if (QWidget *create = alice.find(QStringLiteral("new-group-create")))
        QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alice.root->router().currentPath().startsWith(QLatin1String("/c/")); }));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/conversations/group")).size(), 1u);
    const Json sent = service.requestsTo(QStringLiteral("/api/conversations/group")).back().json();
    EXPECT_EQ(sent["title"], "Harbour crew");
    EXPECT_EQ(sent["description"], "Boats and tides");
    EXPECT_EQ(sent["member_ids"], Json::array({carol.userId, bob.userId}));
    const qint64 group = alice.root->router().currentPath().mid(3).toLongLong();
    ASSERT_TRUE(waitUntil([&] { return alice.state->conversations().at(group).avatarVersion > 0; }));
    const QByteArray uploaded = service.requestsTo(QStringLiteral("/api/conversations/%1/avatar").arg(group)).back().body;
    QImage photo;
    ASSERT_TRUE(photo.loadFromData(uploaded));
    EXPECT_EQ(photo.size(), QSize(512, 512));
    for (ChatClient *other : {&bob, &carol})
        EXPECT_TRUE(waitUntil([&] { return other->state->conversations().contains(group) &&
                                           other->state->conversations().at(group).avatarVersion > 0; }));

    // Alice, the owner, makes Bob an admin from his row.
    const QString info = QStringLiteral("/c/%1/info").arg(group);
    open(alice, info, QStringLiteral("group-info-page"));
    EXPECT_EQ(memberMenu(alice, bob.userId), (QStringList{"admin", "owner", "remove", "report"}));
    choose(alice, bob.userId, QStringLiteral("admin"));
    for (ChatClient *anyone : {&alice, &bob, &carol})
        EXPECT_TRUE(waitUntil([&] { return roleOf(*anyone, group, bob.userId) == u"admin"; }));
    EXPECT_TRUE(waitUntil([&] { return memberMenu(alice, bob.userId) == QStringList{"member", "owner", "remove", "report"}; }));

    // Bob, now an admin, sees Carol's removal offered, not the owner's; he removes her.
    open(bob, info, QStringLiteral("group-info-page"));
    EXPECT_NE(bob.find(QStringLiteral("group-add-members")), nullptr);
    EXPECT_EQ(memberMenu(bob, alice.userId), QStringList{"report"});
    EXPECT_EQ(memberMenu(bob, carol.userId), (QStringList{"remove", "report"}));
    choose(bob, carol.userId, QStringLiteral("remove"));
    press(bob, QStringLiteral("confirm-ok"));
    for (ChatClient *anyone : {&alice, &bob})
        EXPECT_TRUE(waitUntil([&] { return roleOf(*anyone, group, carol.userId).isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("group-member-%1").arg(carol.userId)) == nullptr; }));
    EXPECT_TRUE(waitUntil([&] {
        const auto found = carol.state->conversations().find(group);
        return found == carol.state->conversations().end() || found->second.member(carol.userId)->leftAt;
    }));

    // Alice hands the group to Bob after confirming; she becomes an admin.
    EXPECT_EQ(memberMenu(alice, bob.userId), (QStringList{"member", "owner", "remove", "report"}));
    choose(alice, bob.userId, QStringLiteral("owner"));
    press(alice, QStringLiteral("confirm-ok"));
    for (ChatClient *anyone : {&alice, &bob}) {
        EXPECT_TRUE(waitUntil([&] { return roleOf(*anyone, group, bob.userId) == u"owner"; }));
        EXPECT_TRUE(waitUntil([&] { return roleOf(*anyone, group, alice.userId) == u"admin"; }));
    }
    // The former owner's menu follows her new role.
    EXPECT_TRUE(waitUntil([&] { return memberMenu(alice, bob.userId) == QStringList{"report"}; }));

    // Alice leaves; Bob sees her gone.
    press(alice, QStringLiteral("group-leave"));
    press(alice, QStringLiteral("confirm-ok"));
    EXPECT_TRUE(waitUntil([&] { return alice.root->router().currentPath() == u"/"; }));
    EXPECT_TRUE(waitUntil([&] { return roleOf(bob, group, alice.userId).isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("group-member-%1").arg(alice.userId)) == nullptr; }));
    EXPECT_TRUE(bob.find(QStringLiteral("group-members-title")) != nullptr);
}
