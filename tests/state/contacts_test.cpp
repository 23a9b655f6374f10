// Contact operations over a scripted sync: frequent contacts, avatar
// versions, and request answers that change lists only where they apply.
#include "signed_in_fixture.h"

namespace {

// Builders for the JSON that the service would send, so that a test can script a sync with exactly
// the lists it needs.
class Contacts : public SignedInTest {
protected:
    static Json user(qint64 id, const char *name, qint64 avatarVersion = 0) {
        return Json{{"id", id}, {"username", name}, {"display_name", name}, {"avatar_version", avatarVersion}};
    }
    // The signed-in user and one peer are the members, whatever the kind. The peer's avatar
    // version stands in the member entry alone, which lets a test tell it from a contact's.
    Json conversation(qint64 id, const char *kind, qint64 peer, qint64 peerAvatar = 0) const {
        const Json member{{"user_id", peer}, {"username", "p"}, {"display_name", "p"}, {"avatar_version", peerAvatar},
                          {"joined_at", "2026-01-01T00:00:00.000Z"}};
        const Json me{{"user_id", userId}, {"username", "alice"}, {"display_name", "alice"},
                      {"joined_at", "2026-01-01T00:00:00.000Z"}};
        return Json{{"id", id}, {"kind", kind}, {"title", ""}, {"created_at", "2026-01-01T00:00:00.000Z"},
                    {"members", Json::array({me, member})}};
    }
    // The sequence number equals the id, so messages numbered in rising order are also in order
    // for the sync.
    Json sent(qint64 id, qint64 conversationId, qint64 senderId, const char *at, const char *kind = "text") const {
        return Json{{"id", id}, {"conversation_id", conversationId}, {"sender_id", senderId}, {"kind", kind},
                    {"text", "hi"}, {"created_at", at}, {"seq", id}};
    }
};

TEST_F(Contacts, FrequentContactsCountRecentMessagesSentToContacts) {
    signIn();
    // With the clock at 10 March, sixty days back is 9 January: this date is well inside the span.
    const char *recent = "2026-03-01T08:00:00.000Z";
    const char *old = "2025-12-01T08:00:00.000Z";  // over 60 days before 10 March
    Json first = page(100);
    // User 4 is left out on purpose: conversation 5 below is a direct one with somebody who is no
    // contact.
    first["contacts"] = Json::array({user(2, "bob"), user(3, "carol"), user(5, "eve")});
    // Only 1 and 2 can count. 3 is a group, 4 a system conversation, 5 is with a stranger, and 6,
    // with eve, is locked below.
    first["conversations"] = Json::array({conversation(1, "direct", 2), conversation(2, "direct", 3),
                                          conversation(3, "group", 2, 7), conversation(4, "system", 2),
                                          conversation(5, "direct", 4), conversation(6, "direct", 5)});
    first["locks"] = Json{{"conversation_ids", {6}}};
    Json messages = Json::array();
    qint64 id = 1;
    // Three messages that count for bob. Carol gets five in the lines below, of which one counts:
    // the others are too old, written by her (two) or of the system kind. Counting all five would
    // put her before bob.
    for (int i = 0; i < 3; ++i)
        messages.push_back(sent(id++, 1, userId, recent));
    messages.push_back(sent(id++, 2, userId, recent));
    messages.push_back(sent(id++, 2, userId, old));
    messages.push_back(sent(id++, 2, 3, recent));
    messages.push_back(sent(id++, 2, 3, recent));
    messages.push_back(sent(id++, 2, userId, recent, "system"));
    // Four messages each, one more than bob's three, so user 4 or eve would lead the list if
    // conversation 5 or 6 were counted.
    for (qint64 conversationId : {3, 4, 5, 6})
        for (int i = 0; i < 4; ++i)
            messages.push_back(sent(id++, conversationId, userId, recent));
    first["messages"] = messages;
    script({first});
    runTask(state->sync());

    QList<qint64> frequent;
    for (const UserInfo &contact : state->frequentContacts())
        frequent.append(contact.id);
    // The order matters as well: bob with three comes before carol with one.
    EXPECT_EQ(frequent, (QList<qint64>{2, 3}));
    EXPECT_EQ(state->sortedContacts().first().username, QStringLiteral("bob"));
}

TEST_F(Contacts, FrequentContactsAreEmptyWithoutQualifyingConversations) {
    signIn();
    EXPECT_TRUE(state->frequentContacts().isEmpty());
}

// A user known only as a member of a loaded group has that member's version.
TEST_F(Contacts, AvatarVersionOfAGroupMember) {
    signIn();
    Json first = page(100);
    // User 9 is in no contact list, so the 7 can be found only in the group's member entry.
    first["conversations"] = Json::array({conversation(3, "group", 9, 7)});
    script({first});
    runTask(state->sync());
    EXPECT_EQ(state->avatarVersionOf(9), 7);
}

TEST_F(Contacts, AnswersReplaceOnlyRequestsStillListed) {
    signIn();
    // Made here by hand and never put in the state's list, like a request that has vanished from
    // it while its resend was under way.
    ContactRequest gone;
    gone.id = 77;
    gone.to = UserInfo::fromJson(user(2, "bob"));
    const Json resent{{"id", 77}, {"from", user(userId, "alice")}, {"to", user(2, "bob")}, {"status", "pending"},
                      {"last_sent_at", "2026-03-10T12:00:00.000Z"}};
    // failNext() sets the next answer to the path, here a successful one: the service itself knows
    // no request 77.
    service.failNext("POST", QStringLiteral("/api/contact-requests/77/resend"), ServiceResponse::json(200, resent));
    runTask(state->resendRequest(gone));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/contact-requests/77/resend")).size(), 1u);
    // The answer describes a pending request, yet it is not added: an answer may update an entry
    // that is listed, not bring one back.
    EXPECT_TRUE(state->outgoing().isEmpty());

    // A request answered as already accepted brings the service's lists by a full sync.
    Json after = page(200);
    // Bob is a contact in this page and not in the answer's lists, so finding him below shows that
    // the sync really ran.
    after["contacts"] = Json::array({user(2, "bob")});
    script({after});
    Json accepted = resent;
    accepted["status"] = "accepted";
    service.failNext("POST", QStringLiteral("/api/contact-requests"), ServiceResponse::json(200, accepted));
    runTask(state->requestContact(2));
    EXPECT_TRUE(state->contacts().contains(2));
    EXPECT_TRUE(state->outgoing().isEmpty());
}

}  // namespace
