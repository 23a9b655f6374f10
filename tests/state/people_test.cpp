// Contacts, requests, blocks, invitations, contact links, pictures and
// groups between clients of one loopback service, and the service's refusals.
#include "many_clients.h"

#include "account_store.h"
#include "api_failure.h"
#include "people_store.h"

#include "platform/outgoing_file.h"

#include <QBuffer>
#include <QImage>

namespace {

// Adds the helpers the tests share to ManyClients. Several signed-in clients run against one
// service, so a change made by one client is there for the others only once they have been told of
// it. The tests therefore check the acting client right after its task and wait for the others
// with waitUntil.
class PeopleTest : public ManyClients {
protected:
    // Searches by sender and gives nullptr while no request from that user has arrived, which lets
    // the waits poll it. The result points at an entry of the list that incoming() gives, so use
    // or copy it before anything changes that list.
    static const ContactRequest *incomingFrom(const AppState &state, qint64 userId) {
        for (const ContactRequest &request : state.incoming())
            if (request.from.id == userId)
                return &request;
        return nullptr;
    }
    // Makes the two contacts of each other through a request and its acceptance.
    void befriend(Client &from, Client &to) {
        // The request is on the sender's side when this task ends, but the recipient learns of it
        // later. acceptRequest needs the ContactRequest as the recipient holds it, hence the wait
        // before it is looked up.
        runTask(from.state->requestContact(to.userId));
        // A failing ASSERT leaves this helper and not the test that called it, so a test whose
        // befriend() failed goes on and fails further down as well.
        ASSERT_TRUE(waitUntil([&] { return incomingFrom(*to.state, from.userId) != nullptr; }));
        runTask(to.state->acceptRequest(*incomingFrom(*to.state, from.userId)));
        // The accepting client has its new contact when acceptRequest ends. The requester hears of
        // it afterwards, and callers count on both sides being ready.
        ASSERT_TRUE(waitUntil([&] { return from.state->contacts().contains(to.userId); }));
    }
    // A GIF keeps its bytes as they are, so its size is what is sent.
    static QByteArray gifOfSize(qsizetype size) {
        // The six signature bytes count towards the size: gifOfSize(100) is "GIF89a" and 94 zero
        // bytes. A size below 6 still gives the six bytes, since a negative count appends nothing.
        QByteArray bytes("GIF89a");
        bytes.append(QByteArray(size - bytes.size(), '\0'));
        return bytes;
    }
    // A JPEG with a comment block of the given size, which leaves with its metadata.
    static QByteArray jpegWithComment(qsizetype commentSize) {
        // Starts from a real encoded picture, so the result still decodes as a JPEG once the
        // comment has been put in.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        // FF FE is the JPEG marker of a comment segment. The two length bytes after it are
        // big-endian and count themselves but not the marker: 60000 gives 60002, or EA 62. The
        // field has 16 bits, so commentSize may be at most 65533.
        QByteArray comment("\xff\xfe");
        comment.append(char((commentSize + 2) >> 8)).append(char((commentSize + 2) & 0xff));
        comment.append(QByteArray(commentSize, 'c'));
        // Offset 2 lies just behind the start-of-image marker FF D8, which has to stay first. The
        // file grows by commentSize + 4 bytes: marker, length and text.
        return bytes.insert(2, comment);
    }
};

TEST_F(PeopleTest, RequestsTravelBetweenClientsUntilAccepted) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));

    runTask(alice.state->requestContact(bob.userId));
    // The sender's own list holds the request as soon as its task ends, so no wait is needed here.
    ASSERT_EQ(alice.state->outgoing().size(), 1);
    EXPECT_EQ(alice.state->outgoing().first().to.id, bob.userId);
    ASSERT_TRUE(waitUntil([&] { return incomingFrom(*bob.state, alice.userId) != nullptr; }));
    // A copy, because the request is used again below, after other calls have run and the list it
    // came from may have changed.
    const ContactRequest request = *incomingFrom(*bob.state, alice.userId);

    // A second request is refused; resending keeps the request in place.
    EXPECT_EQ(apiFailureOf(alice.state->requestContact(bob.userId)).error, QStringLiteral("already_requested"));
    // Resending works on the request already there: the list still has one entry and not two.
    runTask(alice.state->resendRequest(alice.state->outgoing().first()));
    EXPECT_EQ(alice.state->outgoing().size(), 1);
    // Only its recipient can accept it.
    EXPECT_EQ(apiFailureOf(alice.state->acceptRequest(request)).status, 404);

    // Accepting moves Alice from Bob's requests to his contacts before the task ends. Alice's own
    // list follows later and is waited for.
    runTask(bob.state->acceptRequest(request));
    EXPECT_TRUE(bob.state->incoming().isEmpty());
    EXPECT_TRUE(bob.state->contacts().contains(alice.userId));
    ASSERT_TRUE(waitUntil([&] { return alice.state->contacts().contains(bob.userId); }));
    EXPECT_EQ(runTask(alice.state->loadUser(bob.userId)).username, QStringLiteral("bob"));
    EXPECT_EQ(alice.state->sortedContacts().first().id, bob.userId);

    // Removal works on both sides: Alice's contacts change with her own task, Bob's once the news
    // reaches him.
    runTask(alice.state->removeContact(bob.userId));
    EXPECT_FALSE(alice.state->contacts().contains(bob.userId));
    EXPECT_TRUE(waitUntil([&] { return !bob.state->contacts().contains(alice.userId); }));
}

// A sync page made before a change that the realtime link told of arrives
// after it: the contacts and requests it brings are older than the event's.
TEST_F(PeopleTest, ChangesToldLiveOutlastASyncPageMadeBeforeThem) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    Client &carol = signIn(QStringLiteral("carol"));
    befriend(alice, bob);
    // Lets the syncs left over from signing in and befriending finish first, so that the sync held
    // back below is the one this test starts.
    ASSERT_TRUE(waitUntil([&] { return !bob.state->syncing() && !alice.state->syncing(); }));

    // Bob's next sync is answered at once and delivered a second later; the
    // removal and Carol's request reach him live in between.
    service.clearRequests();
    service.delayNext("GET", QStringLiteral("/api/sync"), std::chrono::milliseconds(1000));
    // detach() starts the sync without waiting for its end. runTask would return only after the
    // delayed page had arrived, and nothing could happen in between.
    bob.state->detach(bob.state->sync(), "sync: ");
    // The removal and the new request must come after the service has seen the sync. Then its page
    // still lists Alice as a contact and knows nothing of Carol.
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo(QStringLiteral("/api/sync")).empty(); }));
    runTask(alice.state->removeContact(bob.userId));
    runTask(carol.state->requestContact(bob.userId));
    // Both changes have to reach Bob before the delayed page does, or that page would have nothing
    // newer to contradict.
    ASSERT_TRUE(waitUntil([&] {
        return !bob.state->contacts().contains(alice.userId) && incomingFrom(*bob.state, carol.userId) != nullptr;
    }));

    // When syncing() turns false the old page has been taken in. Applied blindly it would bring
    // Alice back and drop Carol's request, so both are checked once more.
    ASSERT_TRUE(waitUntil([&] { return !bob.state->syncing(); }));
    EXPECT_FALSE(bob.state->contacts().contains(alice.userId));
    EXPECT_NE(incomingFrom(*bob.state, carol.userId), nullptr);
}

TEST_F(PeopleTest, BlockingDropsRequestsBothWaysAtOnce) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    Client &carol = signIn(QStringLiteral("carol"));
    // One request in each direction: Bob's is incoming for Alice, the one to Carol is outgoing.
    // Blocking has to clear both lists.
    runTask(bob.state->requestContact(alice.userId));
    runTask(alice.state->requestContact(carol.userId));
    // Only Bob's request needs a wait, as it comes from another client. Alice's own is in her
    // outgoing list when requestContact ends.
    ASSERT_TRUE(waitUntil([&] { return incomingFrom(*alice.state, bob.userId) != nullptr; }));

    runTask(alice.state->blockUser(bob.userId));
    runTask(alice.state->blockUser(carol.userId));
    // Checked without waiting: blockUser itself drops the requests before its task ends.
    EXPECT_TRUE(alice.state->incoming().isEmpty());
    EXPECT_TRUE(alice.state->outgoing().isEmpty());
    EXPECT_TRUE(alice.state->isBlocked(bob.userId));
    EXPECT_EQ(runTask(alice.state->listBlocked()).size(), 2);
    // The refusal depends on who asks. The blocked user is told blocked_you, the one who set the
    // block you_blocked.
    EXPECT_EQ(apiFailureOf(bob.state->requestContact(alice.userId)).error, QStringLiteral("blocked_you"));
    EXPECT_EQ(apiFailureOf(alice.state->requestContact(bob.userId)).error, QStringLiteral("you_blocked"));

    runTask(alice.state->unblockUser(bob.userId));
    EXPECT_FALSE(alice.state->isBlocked(bob.userId));
}

TEST_F(PeopleTest, ContactLinksAreCheckedBeforeAnyRequest) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    // With false the call just looks up the link and gives nullopt while there is none; with true
    // it makes one.
    EXPECT_EQ(runTask(alice.state->contactLink(false)), std::nullopt);
    const QString url = *runTask(alice.state->contactLink(true));
    // The token is the last path segment of the URL, and it is what the link calls below take.
    const QString token = url.section(QLatin1Char('/'), -1);

    // The same token reads differently by reader: its owner gets self, while Bob, not yet a
    // contact, gets neither flag but sees the name and id.
    const AppState::ContactLinkInfo own = runTask(alice.state->readContactLink(token));
    EXPECT_TRUE(own.self);
    const AppState::ContactLinkInfo seen = runTask(bob.state->readContactLink(token));
    EXPECT_FALSE(seen.self);
    EXPECT_FALSE(seen.contact);
    EXPECT_EQ(seen.name, QStringLiteral("alice"));
    EXPECT_EQ(seen.userId, alice.userId);
    // Using the link sends its owner an ordinary contact request, so it shows up in Bob's outgoing
    // list.
    runTask(bob.state->useContactLink(token));
    EXPECT_EQ(bob.state->outgoing().first().to.id, alice.userId);

    // Tokens that would change the path asked for are never sent.
    const auto linkRequests = [this] {
        // Gathers the paths under both prefixes, since invitation codes go through the same check
        // as contact link tokens.
        std::vector<QString> paths;
        for (const ServiceRequest &request : service.requests())
            if (request.path.startsWith(QStringLiteral("/api/contact-links/")) ||
                request.path.startsWith(QStringLiteral("/api/invitations/")))
                paths.push_back(request.path);
        return paths;
    };
    service.clearRequests();
    // Dot segments, both kinds of slash, an empty token and a line break. Each goes through the
    // three calls that put a token in a path, and each must fail with 400 invalid_link.
    for (const QString &bad : {QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("..\\x"),
                               QString(), QStringLiteral("a\nb")}) {
        expectApiError(apiFailureOf(bob.state->readContactLink(bad)), 400, QStringLiteral("invalid_link"), QString());
        expectApiError(apiFailureOf(bob.state->useContactLink(bad)), 400, QStringLiteral("invalid_link"), QString());
        expectApiError(apiFailureOf(bob.state->checkInvitation(bad)), 400, QStringLiteral("invalid_link"), QString());
    }
    // An empty log shows that the 18 refusals above were made by the client itself and did not
    // come from the service.
    EXPECT_TRUE(linkRequests().empty());
    // Others go URL-encoded as one path segment.
    apiFailureOf(bob.state->readContactLink(QStringLiteral("a b?c")));
    // The service logs the path decoded. Sent without encoding, the "?" would have begun a query
    // and the path would have ended at "a b".
    EXPECT_EQ(linkRequests(), std::vector<QString>{QStringLiteral("/api/contact-links/a b?c")});
    // A renewed link replaces the old one.
    runTask(alice.state->contactLink(true));
    // This token could be read at the start of the test; once a new link has been made it gives
    // 404.
    EXPECT_EQ(apiFailureOf(bob.state->readContactLink(token)).status, 404);
}

TEST_F(PeopleTest, AddingByEmailRequestsOrInvites) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    // Set straight in the service's record of the user. A quota of one lets the first invitation
    // through and has the second refused.
    service.user(alice.userId)["invite_quota"] = 1;

    const AppState::AddByEmailResult known = runTask(alice.state->addByEmail(QStringLiteral("  bob@velmora.test ")));
    // An address that belongs to an account leads to a contact request and leaves the invitation
    // quota alone. The blanks around it are cut off before it is sent, as the body below shows.
    EXPECT_EQ(known.result, QStringLiteral("request"));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/contacts/add-by-email")).back().json(),
              (Json{{"email", "bob@velmora.test"}, {"locale", "fr"}}));
    EXPECT_EQ(alice.state->outgoing().first().to.id, bob.userId);

    // No account has this address, so an invitation is sent. It takes invitesUsed from 0 to 1,
    // which is the whole quota, and the next new address gets invites_closed.
    const AppState::AddByEmailResult invited = runTask(alice.state->addByEmail(QStringLiteral("dora@velmora.test")));
    EXPECT_EQ(invited.result, QStringLiteral("invitation"));
    EXPECT_TRUE(invited.emailSent);
    ASSERT_TRUE(invited.invitation);
    EXPECT_EQ(alice.state->me()->invitesUsed, 1);
    EXPECT_EQ(apiFailureOf(alice.state->addByEmail(QStringLiteral("eve@velmora.test"))).error,
              QStringLiteral("invites_closed"));

    // The code is read from the service in place of the mail. Whoever holds it can check the
    // invitation, as Bob does, whereas resending goes by the id and is up to the inviter.
    const QString code = *service.accounts().lastCode(QStringLiteral("dora@velmora.test"), QStringLiteral("invitation"));
    EXPECT_EQ(runTask(bob.state->checkInvitation(code))["email"], "dora@velmora.test");
    // Another account's invitation is unknown to bob.
    EXPECT_EQ(apiFailureOf(bob.state->resendInvitation(invited.invitation->id)).status, 404);
    // An invitation can be resent once: this call leaves resendsLeft at 0 and the next is refused.
    const AppState::InvitationResent resent = runTask(alice.state->resendInvitation(invited.invitation->id));
    EXPECT_EQ(resent.invitation.resendsLeft, 0);
    EXPECT_EQ(apiFailureOf(alice.state->resendInvitation(invited.invitation->id)).error,
              QStringLiteral("too_many_resends"));
    // Archiving keeps the invitation in the list with its flag set, and it can still be revoked
    // afterwards.
    runTask(alice.state->archiveInvitation(invited.invitation->id, true));
    EXPECT_TRUE(runTask(alice.state->listInvitations()).first().archived);
    // Revoking gives the place in the quota back, so invitesUsed returns to 0, and the code stops
    // working.
    runTask(alice.state->revokeInvitation(invited.invitation->id));
    EXPECT_EQ(alice.state->me()->invitesUsed, 0);
    EXPECT_EQ(apiFailureOf(bob.state->checkInvitation(code)).status, 404);
}

TEST_F(PeopleTest, AvatarLoadsAreSharedCachedAndRetriedAfterFailure) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    befriend(alice, bob);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    runTask(bob.state->uploadAvatar(OutgoingFile::inMemory(QStringLiteral("me.png"), png)));
    // The version the upload produced. avatarBytes takes it along with the user id.
    const qint64 version = bob.state->me()->avatarVersion;
    const QString path = QStringLiteral("/api/users/%1/avatar").arg(bob.userId);

    // The first download fails on purpose. The failure must not be remembered, or the calls after
    // it could not deliver the picture.
    service.failNext("GET", path, ServiceResponse::error(500, QStringLiteral("internal")));
    EXPECT_EQ(apiFailureOf(alice.state->avatarBytes(bob.userId, version)).status, 500);
    // Two callers at once share one load; afterwards the memo answers.
    QCoro::Task<QByteArray> first = alice.state->avatarBytes(bob.userId, version);
    // Called before the first task is awaited, so it meets a load still under way and has to join
    // it.
    QCoro::Task<QByteArray> second = alice.state->avatarBytes(bob.userId, version);
    EXPECT_EQ(runTask(std::move(first)), png);
    EXPECT_EQ(runTask(std::move(second)), png);
    EXPECT_EQ(runTask(alice.state->avatarBytes(bob.userId, version)), png);
    // Two downloads in total: the one that failed and the one both callers shared. The third call
    // was answered from memory.
    EXPECT_EQ(service.requestsTo(path).size(), 2u);
    // The uploader shows its new picture without downloading it.
    EXPECT_EQ(runTask(bob.state->avatarBytes(bob.userId, version)), png);
    EXPECT_EQ(service.requestsTo(path).size(), 2u);
    EXPECT_EQ(bob.state->avatarVersionOf(bob.userId), version);
    // A user this client does not know has picture version 0.
    EXPECT_EQ(alice.state->avatarVersionOf(424242), 0);
}

TEST_F(PeopleTest, AGroupOfThreeThroughCreationPhotoRolesAndRemoval) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    Client &carol = signIn(QStringLiteral("carol"));
    Client &dave = signIn(QStringLiteral("dave"));
    // Alice befriends Bob and Carol but not Dave, whose presence alone makes the first attempt to
    // create the group fail.
    befriend(alice, bob);
    befriend(alice, carol);

    // Only contacts can be put in a group.
    EXPECT_EQ(apiFailureOf(alice.state->createGroup(QStringLiteral("Trip"), {bob.userId, dave.userId}, QString(),
                                                    std::nullopt))
                  .error,
              QStringLiteral("group_refused"));
    const QList<qint64> members{bob.userId, carol.userId};
    const qint64 group = runTask(alice.state->createGroup(QStringLiteral(" Trip "), members, QStringLiteral("  plans "),
                                                          std::nullopt));
    const Json sent = service.requestsTo(QStringLiteral("/api/conversations/group")).back().json();
    // The two texts are treated differently: the title leaves as it was typed, the description is
    // trimmed by the client first.
    EXPECT_EQ(sent["title"], " Trip ");
    EXPECT_EQ(sent["description"], "plans");
    EXPECT_EQ(alice.state->conversations().at(group).description, QStringLiteral("plans"));
    ASSERT_TRUE(waitUntil([&] { return carol.state->conversations().contains(group); }));

    // Photos: the type by extension, metadata gone, at most 5 MiB.
    const QString photoPath = QStringLiteral("/api/conversations/%1/avatar").arg(group);
    service.clearRequests();
    // The bytes are those of a GIF in both cases, so the refusal rests on the file name. The name
    // is handed back as the detail of the error.
    for (const QString &name : {QStringLiteral("p.HEIC"), QStringLiteral("p.bmp")})
        expectApiError(apiFailureOf(alice.state->setGroupPhoto(group, OutgoingFile::inMemory(name, gifOfSize(100)))),
                       400, QStringLiteral("invalid_image"), name);
    // One byte over the limit is refused. The upload further down has exactly maxGroupPhotoBytes
    // and passes.
    expectApiError(apiFailureOf(alice.state->setGroupPhoto(
                       group, OutgoingFile::inMemory(QStringLiteral("big.gif"), gifOfSize(AppState::maxGroupPhotoBytes + 1)))),
                   413, QStringLiteral("too_large"), QStringLiteral("big.gif"));
    // The three refusals came before any upload was sent.
    EXPECT_TRUE(service.requestsTo(photoPath).empty());
    // Metadata goes before the size counts.
    const QByteArray commented = jpegWithComment(60000);
    runTask(alice.state->setGroupPhoto(group, OutgoingFile::inMemory(QStringLiteral("p.JPG"), commented)));
    // The comment segment added 60004 bytes, so this bound allows at most 4 bytes more than the
    // plain picture. An upload that still held the comment would be far above it.
    EXPECT_LT(service.requestsTo(photoPath).back().body.size(), commented.size() - 60000 + 1);
    const QByteArray photo = gifOfSize(AppState::maxGroupPhotoBytes);
    runTask(alice.state->setGroupPhoto(group, OutgoingFile::inMemory(QStringLiteral("p.gif"), photo)));
    const qint64 version = alice.state->conversations().at(group).avatarVersion;
    // Each accepted upload raises the version by one; the refused ones left it alone.
    EXPECT_EQ(version, 2);
    EXPECT_EQ(runTask(alice.state->groupAvatarBytes(group, version)), photo);
    EXPECT_EQ(service.requestsTo(photoPath).size(), 2u);  // the uploads only
    // A plain member administers nothing.
    ASSERT_TRUE(waitUntil([&] { return bob.state->conversations().contains(group); }));
    // The size is just within the limit and the extension is an accepted one, so what remains to
    // refuse is Bob's role.
    EXPECT_EQ(apiFailureOf(bob.state->setGroupPhoto(group, OutgoingFile::inMemory(QStringLiteral("p.png"), photo)))
                  .error,
              QStringLiteral("not_admin"));
    EXPECT_EQ(apiFailureOf(bob.state->updateGroup(group, QStringLiteral("Mine"), QString())).error,
              QStringLiteral("not_admin"));

    // Roles: the owner makes bob an admin, who may then rename but not touch roles.
    runTask(alice.state->setMemberRole(group, bob.userId, QStringLiteral("admin")));
    // Alice's copy of the group has the new role when her call ends.
    EXPECT_EQ(alice.state->conversations().at(group).member(bob.userId)->role, QStringLiteral("admin"));
    runTask(bob.state->updateGroup(group, QStringLiteral(" Road trip "), QString()));
    // The title comes back trimmed, although the client sends titles as typed.
    EXPECT_EQ(bob.state->conversations().at(group).title, QStringLiteral("Road trip"));
    EXPECT_EQ(apiFailureOf(bob.state->setMemberRole(group, carol.userId, QStringLiteral("admin"))).error,
              QStringLiteral("not_admin"));
    // An admin cannot remove the owner either.
    EXPECT_EQ(apiFailureOf(bob.state->removeMember(group, alice.userId)).error, QStringLiteral("not_admin"));
    runTask(bob.state->deleteGroupPhoto(group));

    // The owner cannot leave before handing the group over.
    EXPECT_EQ(apiFailureOf(alice.state->removeMember(group, alice.userId)).error, QStringLiteral("owner_account"));
    // Ownership has to move before Alice can leave, and afterwards it is Carol who may remove Bob,
    // himself an admin.
    runTask(alice.state->transferOwnership(group, carol.userId));
    EXPECT_EQ(alice.state->conversations().at(group).member(carol.userId)->role, QStringLiteral("owner"));
    runTask(carol.state->removeMember(group, bob.userId));
    // Either outcome counts: the group is gone from Bob's list, or it stays with the time he left.
    // The contains() test comes first so that member() is asked of a group that is still there.
    EXPECT_TRUE(waitUntil([&] { return !bob.state->conversations().contains(group) ||
                                       bob.state->conversations().at(group).member(bob.userId)->leftAt; }));
    // The same call that was refused with owner_account above succeeds now that Carol owns the
    // group.
    runTask(alice.state->removeMember(group, alice.userId));
    EXPECT_FALSE(alice.state->conversations().contains(group));
    // Strangers and former members cannot act on it.
    EXPECT_EQ(apiFailureOf(dave.state->addMembers(group, {dave.userId})).status, 403);
}

}  // namespace
