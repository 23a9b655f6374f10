// The rules the account, people and group endpoints keep, as a table of
// refusals: who asks, what, and the answer. One account never reads or
// changes another's records; group roles hold.
#include "account_store.h"
#include "conversation_routes.h"
#include "loopback_service.h"
#include "people_store.h"
#include "run_task.h"

#include "api/api_client.h"

#include <gtest/gtest.h>

namespace {

// Each test builds its own service with three signed-in accounts, so nothing carries over from one
// test to the next. signIn does not ask for a password, which is why bob and carol get tokens
// without having one.
class AccountRoutesTest : public ::testing::Test {
protected:
    AccountRoutesTest() {
        // An ASSERT macro cannot be used in a constructor, so a failed listen is recorded here and
        // the set-up goes on.
        EXPECT_TRUE(service.listen());
        alice = service.createUser(QStringLiteral("alice"));
        bob = service.createUser(QStringLiteral("bob"));
        carol = service.createUser(QStringLiteral("carol"));
        // The wrong-password rows of the table are asked as alice, so she needs a real password
        // for them to be wrong against.
        service.accounts().setPassword(alice, password);
        for (qint64 user : {alice, bob, carol})
            tokens[user] = QString::fromStdString(service.accounts().signIn(user, Json::object())["token"]);
    }

    // The status and error code of the request made as the user (0: without a token).
    std::pair<int, QString> answer(qint64 user, const QByteArray &method, const QString &path, const Json &body) {
        // A new client for every request keeps one caller's token out of the next request; user 0
        // leaves the token unset.
        ApiClient client(service.baseUrl());
        if (user)
            client.token = tokens.at(user);
        // The client reports a refusal by throwing ApiException. Turning it into a value lets the
        // table go on to its next row. GET and DELETE drop the body, so rows with those methods
        // pass nullptr.
        try {
            if (method == "GET")
                runTask(client.get(path));
            else if (method == "POST")
                runTask(client.post(path, body));
            else if (method == "PATCH")
                runTask(client.patch(path, body));
            else
                runTask(client.delete_(path));
        } catch (const ApiException &error) {
            return {error.status, error.error};
        }
        // Stands for every request that did not throw, whatever its exact success status. A row
        // that should be refused but succeeds therefore shows up as 200 with an empty error.
        return {200, QString()};
    }

    LoopbackService service;
    const QString password = QStringLiteral("alice's password");
    qint64 alice = 0;
    qint64 bob = 0;
    qint64 carol = 0;
    // Filled by the constructor for alice, bob and carol; answer() looks up with at(), so a user
    // without an entry throws instead of going out without a token.
    std::map<qint64, QString> tokens;
};

// Sets up records that belong to one account, then has the wrong caller, or the right caller with
// bad input, ask for them. The rows share one service and run in order, so a row that succeeded by
// mistake could also upset later rows and the checks at the end.
TEST_F(AccountRoutesTest, RefusalsTable) {
    PeopleStore &people = service.people();
    // alice is a contact of both others, but bob and carol are not contacts of each other. The 409
    // for bob asking alice and the 404 for bob removing carol rest on this.
    people.connect(alice, bob);
    people.connect(alice, carol);
    // alice is the sender and carol the receiver. bob is on neither side, so he cannot accept it,
    // and carol cannot withdraw what she did not send.
    const qint64 aliceToCarol = people.request(alice, carol).id;
    // alice creates the group and is its owner and last admin, bob is a plain member and carol
    // stays outside. The group rows need all three positions.
    const qint64 group = service.conversations().create(QStringLiteral("group"), {alice, bob});
    const qint64 bobSession = service.accounts().sessionOfToken(tokens.at(bob))->id;
    // Put straight into the store, so the test knows the id without going through the invitation
    // endpoint.
    people.invitations.push_back(PeopleStore::Invitation{people.nextInvitationId++, alice, QStringLiteral("x@y.test")});
    const qint64 invitation = people.invitations.back().id;
    const QString g = QStringLiteral("/api/conversations/%1").arg(group);
    // The id is copied at once, because addPasskey returns a reference into a vector that a later
    // addPasskey may move.
    const qint64 alicePasskey = service.accounts().addPasskey(alice, QStringLiteral("Phone"), QStringLiteral("android"), true).id;
    const QString bobChallenge = QStringLiteral("bob-challenge");
    // Registers the challenge under bob, so that alice can name an existing challenge that is not
    // hers.
    service.accounts().passkeyChallenges[bobChallenge] = bob;

    // AccountStore locks a key for 60 seconds at its fifth counted failure. Adding more
    // wrong-password rows for alice can therefore turn an expected 403 into a 429.
    const struct {
        qint64 user;
        QByteArray method;
        QString path;
        Json body;
        int status;
        const char *error;
    } cases[] = {
        // No token: only the open sign-in and sign-up paths answer.
        {0, "GET", QStringLiteral("/api/me"), nullptr, 401, "unauthorized"},
        {0, "GET", QStringLiteral("/api/me/sessions"), nullptr, 401, "unauthorized"},
        {0, "POST", QStringLiteral("/api/auth/login"), Json::array(), 400, "bad_request"},
        {0, "POST", QStringLiteral("/api/auth/login"), Json{{"email", "alice@velmora.test"}, {"password", "x"}}, 401,
         "invalid_credentials"},
        {0, "POST", QStringLiteral("/api/auth/signup/finish"), Json{{"email", "new@velmora.test"}, {"code", "1"}}, 404,
         "invalid_code"},
        {0, "POST", QStringLiteral("/api/auth/password/reset"), Json{{"token", "guess"}, {"password", "long enough"}}, 400,
         "invalid_reset_code"},
        {0, "POST", QStringLiteral("/api/auth/totp-recovery/finish"), Json{{"challenge_id", "x"}, {"nonce", ""}}, 401,
         "invalid_recovery_key"},
        // Another account's records read as unknown.
        {alice, "DELETE", QStringLiteral("/api/me/sessions/%1").arg(bobSession), nullptr, 404, "not_found"},
        {bob, "POST", QStringLiteral("/api/contact-requests/%1/accept").arg(aliceToCarol), nullptr, 404, "not_found"},
        {carol, "DELETE", QStringLiteral("/api/contact-requests/%1").arg(aliceToCarol), nullptr, 404, "not_found"},
        {bob, "POST", QStringLiteral("/api/me/invitations/%1/resend").arg(invitation), Json::object(), 404, "not_found"},
        {bob, "DELETE", QStringLiteral("/api/me/invitations/%1").arg(invitation), nullptr, 404, "not_found"},
        {carol, "GET", g, nullptr, 403, "not_member"},
        {bob, "PATCH", QStringLiteral("/api/me/passkeys/%1").arg(alicePasskey), Json{{"name", "Mine"}}, 404, "not_found"},
        {bob, "DELETE", QStringLiteral("/api/me/passkeys/%1").arg(alicePasskey), nullptr, 404, "not_found"},
        {alice, "POST", QStringLiteral("/api/me/passkeys/finish"),
         Json{{"challenge_id", bobChallenge.toStdString()}, {"client_data", "x"}, {"attestation", "y"}}, 400,
         "invalid_challenge"},
        {alice, "PATCH", QStringLiteral("/api/me/passkeys/%1").arg(alicePasskey), Json{{"name", "  "}}, 400, "bad_request"},
        // Checks of the caller's own credentials.
        {alice, "POST", QStringLiteral("/api/me/password"),
         Json{{"current_password", "wrong"}, {"new_password", "long enough"}}, 403, "invalid_password"},
        {alice, "POST", QStringLiteral("/api/me/delete"), Json{{"password", "wrong"}}, 403, "invalid_password"},
        {alice, "POST", QStringLiteral("/api/me/totp/enable"), Json{{"code", "123456"}}, 400, "invalid_totp"},
        {alice, "POST", QStringLiteral("/api/me/passkeys/start"), Json{{"password", "wrong"}}, 403, "invalid_password"},
        // People.
        {bob, "POST", QStringLiteral("/api/contact-requests"), Json{{"user_id", bob}}, 400, "bad_request"},
        {bob, "POST", QStringLiteral("/api/contact-requests"), Json{{"user_id", alice}}, 409, "already_contacts"},
        {bob, "POST", QStringLiteral("/api/blocks"), Json{{"user_id", 9999}}, 404, "not_found"},
        {bob, "DELETE", QStringLiteral("/api/contacts/%1").arg(carol), nullptr, 404, "not_found"},
        {bob, "GET", QStringLiteral("/api/contact-links/unknown"), nullptr, 404, "not_found"},
        // Groups: members do not administer; only contacts join.
        {bob, "PATCH", g, Json{{"title", "Mine"}}, 403, "not_admin"},
        {bob, "POST", g + QStringLiteral("/members"), Json{{"user_ids", {carol}}}, 403, "not_admin"},
        {bob, "DELETE", g + QStringLiteral("/members/%1").arg(alice), nullptr, 403, "not_admin"},
        {bob, "POST", g + QStringLiteral("/owner"), Json{{"user_id", bob}}, 403, "not_admin"},
        {alice, "POST", g + QStringLiteral("/members"), Json{{"user_ids", {9999}}}, 403, "group_refused"},
        {alice, "PATCH", g + QStringLiteral("/members/%1").arg(alice), Json{{"role", "member"}}, 409, "last_admin"},
        {alice, "PATCH", g + QStringLiteral("/members/%1").arg(bob), Json{{"role", "owner"}}, 400, "bad_request"},
        {alice, "DELETE", g + QStringLiteral("/members/%1").arg(alice), nullptr, 409, "owner_account"},
        {alice, "POST", QStringLiteral("/api/conversations/group"), Json{{"title", " "}, {"member_ids", Json::array()}},
         400, "bad_request"},
    };
    // EXPECT rather than ASSERT lets every row run even after one fails, and the message names the
    // method and path of the row.
    for (const auto &refusal : cases) {
        const auto [status, error] = answer(refusal.user, refusal.method, refusal.path, refusal.body);
        EXPECT_EQ(status, refusal.status) << refusal.method.constData() << " " << refusal.path.toStdString();
        EXPECT_EQ(error, QString::fromLatin1(refusal.error)) << refusal.method.constData() << " " << refusal.path.toStdString();
    }
    // Nothing changed hands.
    EXPECT_TRUE(service.userIdForToken(tokens.at(bob)));
    // Still pending after bob tried to accept it and carol tried to delete it.
    EXPECT_EQ(people.findRequest(aliceToCarol)->status, QStringLiteral("pending"));
    EXPECT_EQ(people.invitations.size(), 1u);
    // ASSERT stops the test here, because the next line reads element 0 and needs it to exist.
    ASSERT_EQ(service.accounts().passkeys[alice].size(), 1u);
    // Neither bob's rename to "Mine" nor alice's own blank name replaced the first one.
    EXPECT_EQ(service.accounts().passkeys[alice][0].name, u"Phone");
    EXPECT_TRUE(service.accounts().passkeyChallenges.contains(bobChallenge)) << "only its own account uses a challenge";
}

TEST_F(AccountRoutesTest, PasswordsAreKeptOnlyAsSaltedHashesAndTokensAreRandom) {
    // bob now has the same password as alice, each under a separately drawn salt, and both must
    // still match.
    service.accounts().setPassword(bob, password);
    EXPECT_TRUE(service.accounts().passwordMatches(alice, password));
    // A trailing space makes a different password: passwords are compared as typed, while e-mail
    // addresses are trimmed.
    EXPECT_FALSE(service.accounts().passwordMatches(alice, password + QLatin1Char(' ')));
    EXPECT_TRUE(service.accounts().passwordMatches(bob, password));
    // Nothing the service keeps about the account holds the password.
    for (qint64 user : {alice, bob})
        EXPECT_FALSE(dumpJson(service.user(user)).contains(password.toUtf8()));
    // Two sign-ins of one user get different tokens, each revocable alone.
    const QString first = QString::fromStdString(service.accounts().signIn(alice, Json::object())["token"]);
    // Signing in again leaves the earlier token working, so revoking the first below must not
    // touch this one.
    const QString second = QString::fromStdString(service.accounts().signIn(alice, Json::object())["token"]);
    EXPECT_NE(first, second);
    EXPECT_GE(first.size(), 32);
    service.revokeToken(first);
    EXPECT_FALSE(service.userIdForToken(first));
    EXPECT_TRUE(service.userIdForToken(second));
}

}  // namespace
