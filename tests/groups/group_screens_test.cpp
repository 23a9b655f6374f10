#include "chat_window.h"
#include "fake_file_dialogs.h"
#include "people_store.h"

#include "screens/groups/group_info_screen.h"
#include "screens/groups/new_group_screen.h"
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"
#include "widgets/avatar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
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

// A JPEG of the colour at `side` pixels, made exactly `size` bytes long by
// comment segments after its start marker (which its decoder skips).
QByteArray jpegOfSize(int side, qsizetype size) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    QByteArray comments;
    qsizetype missing = size - jpeg.size();
    while (missing > 0) {
        // Each segment: the marker, a two-byte length that counts itself, then the text.
        qsizetype text = std::min<qsizetype>(missing - 4, 60000);
        if (missing - 4 - text > 0 && missing - 4 - text < 4)
            text -= 4;
        comments += QByteArray("\xFF\xFE", 2);
        comments += char((text + 2) >> 8);
        comments += char((text + 2) & 0xFF);
        comments += QByteArray(text, 'x');
        missing -= text + 4;
    }
    return jpeg.left(2) + comments + jpeg.mid(2);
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
    // A screen reader ticks by toggling, not by clicking.
    const QString carolKey = QStringLiteral("pick-contact-%1").arg(carol.userId);
    ASSERT_TRUE(waitUntil([&] { return alice.find(carolKey) != nullptr; }));
    QWidget *carolRow = alice.find(carolKey);
    QAccessible::queryAccessibleInterface(carolRow)->actionInterface()->doAction(
        QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(waitUntil([&] { return alice.find<NewGroupScreen>(QStringLiteral("new-group-page"))->selected().size() == 1; }));
    press(alice, QStringLiteral("pick-contact-%1").arg(bob.userId));
    alice.find<QPlainTextEdit>(QStringLiteral("new-group-description"))->setPlainText(QStringLiteral(" Boats and tides "));
    // The photo: the picked picture cut square on the crop page.
    QTemporaryDir pictures;
    const QString wide = pictures.filePath(QStringLiteral("wide.png"));
    QFile file(wide);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngOf({900, 600}));
    file.close();
    dialogs.chosen = {wide};
    press(alice, QStringLiteral("group-photo-change"));
    ASSERT_TRUE(waitUntil([&] {
        auto *save = alice.find<QAbstractButton>(QStringLiteral("crop-save"));
        return save && save->isEnabled();
    }));
    press(alice, QStringLiteral("crop-save"));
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
    // A member's row opens their profile above the page.
    press(alice, QStringLiteral("group-member-%1").arg(carol.userId));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("profile-page")) != nullptr; }));
    alice.window->findChild<toolkit::OverlayHost *>()->dismissTop();
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("profile-page")) == nullptr; }));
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

// The page keeps a photo of at most 5 MiB and refuses one byte more, keeping
// the photo it had; a cancelled pick changes nothing.
TEST_F(Groups, APhotoOfFiveMebibytesIsKeptAndOneByteMoreIsRefused) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    alice.openWindow({420, 860});
    const QByteArray small = pngOf({40, 40});
    std::optional<QByteArray> next;
    const GroupPhotoPicker picker = [&next](QWidget *) -> QCoro::Task<std::optional<OutgoingFile>> {
        std::optional<OutgoingFile> file;
        if (next)
            file = OutgoingFile::inMemory(QStringLiteral("photo.jpg"), *next);
        co_return file;
    };
    auto *screen = new NewGroupScreen(*alice.state, &alice.root->router(), picker, alice.window.get());
    screen->setGeometry(alice.window->rect());
    screen->show();
    const auto picture = [&]() -> QImage {
        // The photo drawn last: the one before lingers hidden until the event loop deletes it.
        for (QWidget *photo : screen->findChildren<QWidget *>(QStringLiteral("group-photo")))
            if (const Avatar *avatar = photo->isVisible() ? photo->findChild<Avatar *>() : nullptr)
                return avatar->hasPicture() ? avatar->spec().picture.toImage() : QImage();
        return QImage();
    };
    const auto pick = [&](std::optional<QByteArray> bytes) {
        next = std::move(bytes);
        QWidget *change = nullptr;
        for (QWidget *button : screen->findChildren<QWidget *>(QStringLiteral("group-photo-change")))
            if (button->isVisible())
                change = button;
        ASSERT_NE(change, nullptr);
        QTest::mouseClick(change, Qt::LeftButton, {}, change->rect().center());
    };

    const QByteArray atLimit = jpegOfSize(16, AppState::maxGroupPhotoBytes);
    ASSERT_EQ(atLimit.size(), AppState::maxGroupPhotoBytes);
    pick(atLimit);
    ASSERT_TRUE(waitUntil([&] { return picture().size() == QSize(16, 16); }));

    const QByteArray over = jpegOfSize(24, AppState::maxGroupPhotoBytes + 1);
    ASSERT_EQ(over.size(), AppState::maxGroupPhotoBytes + 1);
    pick(over);
    EXPECT_TRUE(waitUntil([&] { return snack(alice) == u"Photo too large (5 MB maximum)"; })) << snack(alice).toStdString();
    EXPECT_EQ(picture().size(), QSize(16, 16));

    pick(std::nullopt);
    pick(small);
    EXPECT_TRUE(waitUntil([&] { return picture().size() == QSize(40, 40); }));
    delete screen;
}

// Locking the group from its page locks that group only: the locked chats
// stay closed, so another locked chat shows nothing without the user's proof.
TEST_F(Groups, TheLockRowLocksThisGroupOnly) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    befriend(alice, bob);
    runTask(alice.state->setLockCode(QStringLiteral("482916")));
    const qint64 direct = runTask(alice.state->openDirect(bob.userId));
    runTask(alice.state->setLocked(direct, true));
    const QList<qint64> members{bob.userId};
    const qint64 group = runTask(alice.state->createGroup(QStringLiteral("Harbour crew"), members, QString(), std::nullopt));
    ASSERT_TRUE(alice.state->isSealed(direct));

    open(alice, QStringLiteral("/c/%1/info").arg(group), QStringLiteral("group-info-page"));
    ASSERT_NE(alice.find(QStringLiteral("group-favorite")), nullptr);
    press(alice, QStringLiteral("group-lock"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->isLocked(group); }));
    EXPECT_TRUE(waitUntil([&] { return snack(alice) == u"Chat locked"; })) << snack(alice).toStdString();
    EXPECT_FALSE(alice.state->locksOpen());
    EXPECT_TRUE(alice.state->isSealed(direct));
    // The page follows: the lock reads on, the favourite row is gone.
    EXPECT_TRUE(waitUntil([&] {
        auto *row = alice.find<QAbstractButton>(QStringLiteral("group-lock"));
        return row && row->accessibleDescription() == u"On" && !alice.find(QStringLiteral("group-favorite"));
    }));
}

// The notifications and disappearing-messages rows open the conversation's own
// pages, which act on this group and lead back to its page.
TEST_F(Groups, TheNotificationAndDisappearingRowsOpenTheGroupsPages) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    befriend(alice, bob);
    const QList<qint64> members{bob.userId};
    const qint64 group = runTask(alice.state->createGroup(QStringLiteral("Harbour crew"), members, QString(), std::nullopt));

    open(alice, QStringLiteral("/c/%1/info").arg(group), QStringLiteral("group-info-page"));
    press(alice, QStringLiteral("group-notifications"));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("chat-notifications-page")) != nullptr; }));
    EXPECT_NE(alice.find(QStringLiteral("chat-mute")), nullptr);
    toolkit::OverlayHost::finish(alice.find(QStringLiteral("chat-notifications-page")), {});
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("chat-notifications-page")) == nullptr; }));

    press(alice, QStringLiteral("group-ephemeral"));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("ephemeral-page")) != nullptr; }));
    EXPECT_NE(alice.find(QStringLiteral("ephemeral-delay")), nullptr) << "the owner may change the delay";
}
