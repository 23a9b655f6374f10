// The signed-in account's operations through the loopback service: terms,
// password and e-mail changes, second factor, sessions, profile, avatar,
// privacy, export and deletion.
#include "account_fixture.h"

#include "platform/outgoing_file.h"

#include <QFile>

namespace {

// Each test starts signed in as alice, with the realtime connection up and the first sync over;
// requests made on the way there are already in the service's record.
class AccountOpsTest : public AccountTest {
protected:
    void SetUp() override { logIn(); }
};

TEST_F(AccountOpsTest, TermsAreNeededUntilAccepted) {
    // Version 2 is required and only 1 accepted, so the terms are due. The accepting request must
    // name the required version, 2, not the one on record.
    service.user(userId)["terms_required"] = 2;
    service.user(userId)["terms_version"] = 1;
    runTask(state->refreshMe());
    EXPECT_TRUE(state->needsTerms());
    runTask(state->acceptTerms());
    EXPECT_EQ(lastBody(QStringLiteral("/api/me/terms")), (Json{{"version", 2}}));
    EXPECT_FALSE(state->needsTerms());
    const Json legal = runTask(state->legalText(QStringLiteral("terms")));
    EXPECT_EQ(legal["lang"], "fr");
}

TEST_F(AccountOpsTest, PasswordChangeChecksTheCurrentOneAndEndsOtherSessions) {
    // A second session for alice, opened on the service directly, so that the password change has
    // another one to end.
    const QString other = QString::fromStdString(accounts().signIn(userId, Json::object())["token"]);
    // The refusal must leave the old password in force: the change right after it still passes
    // with that one.
    const ApiException refused = apiFailureOf(state->changePassword(QStringLiteral("wrong"), QStringLiteral("new password!")));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.error, QStringLiteral("invalid_password"));
    runTask(state->changePassword(password, QStringLiteral("new password!")));
    EXPECT_TRUE(accounts().passwordMatches(userId, QStringLiteral("new password!")));
    // The session that made the change survives it; otherwise the user would be signed out by
    // changing the password.
    EXPECT_TRUE(service.userIdForToken(*state->api().token));
    EXPECT_FALSE(service.userIdForToken(other));
}

TEST_F(AccountOpsTest, EmailChangeIsConfirmedByTheCodeSentToTheNewAddress) {
    const QString newEmail = QStringLiteral("alice@elsewhere.test");
    // The leading space must not reach the stored address: the code is looked up below under the
    // address without it. The empty last argument is a missing second-factor code, and the field
    // is then left out of the body instead of being sent empty.
    runTask(state->emailChangeStart(password, QStringLiteral(" ") + newEmail, QString()));
    EXPECT_FALSE(lastBody(QStringLiteral("/api/me/email/start")).contains("totp_code"));
    const QString code = *accounts().lastCode(newEmail, QStringLiteral("email_change"));
    // A wrong code does not use up the pending change, since the right one is still accepted after
    // it.
    EXPECT_EQ(apiFailureOf(state->emailChangeVerify(newEmail, QStringLiteral("nope"))).error,
              QStringLiteral("invalid_code"));
    runTask(state->emailChangeVerify(newEmail, code));
    EXPECT_EQ(state->me()->email, newEmail);
}

TEST_F(AccountOpsTest, SecondFactorSetUpEnableAndDisable) {
    const Json setup = runTask(state->totpSetup());
    EXPECT_TRUE(QString::fromStdString(setup["uri"]).startsWith(QStringLiteral("otpauth://totp/")));
    // Read from the service so that the test can compute codes as an authenticator app would. at()
    // throws if the set-up stored no secret.
    const QByteArray secret = accounts().pendingTotpSecrets.at(userId);
    // Six characters, but not all digits. The refusal keeps the pending secret, with which the
    // next attempt succeeds.
    EXPECT_EQ(apiFailureOf(state->totpEnable(QStringLiteral("12345x"))).error, QStringLiteral("invalid_totp"));
    runTask(state->totpEnable(AccountStore::totpCode(secret, QDateTime::currentDateTimeUtc())));
    EXPECT_TRUE(state->me()->totpEnabled);
    // A right password with no code gets its own error, "totp_required", unlike the "invalid_totp"
    // of a wrong code above.
    EXPECT_EQ(apiFailureOf(state->totpDisable(password, QString())).error, QStringLiteral("totp_required"));
    runTask(state->totpDisable(password, AccountStore::totpCode(secret, QDateTime::currentDateTimeUtc())));
    EXPECT_FALSE(state->me()->totpEnabled);
}

TEST_F(AccountOpsTest, SecondFactorIsRemovedWithTheRecoveryKey) {
    // Puts the second factor in place on the service directly, as both the secret and the
    // account's flag, without going through set-up.
    accounts().totpSecrets[userId] = QByteArray(20, 's');
    service.user(userId)["totp_enabled"] = true;
    const QString recoveryKey = registerRecoveryKey();
    // Both proofs are needed: here the recovery key is right and the password wrong, in the next
    // call it is the other way round. Neither attempt may remove the factor.
    EXPECT_EQ(apiFailureOf(state->totpDisableWithRecoveryKey(QStringLiteral("wrong"), recoveryKey)).error,
              QStringLiteral("invalid_password"));
    EXPECT_EQ(apiFailureOf(state->totpDisableWithRecoveryKey(password, formatBase32(newRecoverySecret()))).status, 401);
    runTask(state->totpDisableWithRecoveryKey(password, recoveryKey));
    EXPECT_FALSE(accounts().totpSecrets.contains(userId));
    EXPECT_FALSE(state->me()->totpEnabled);
}

TEST_F(AccountOpsTest, SessionsAreListedAndEndedOnlyForTheAccount) {
    const Json phone{{"device_name", "Phone"}, {"platform", "android"}};
    const QString phoneToken = QString::fromStdString(accounts().signIn(userId, phone)["token"]);
    // A second phone session, whose token is not kept. With the one from the login and the phone
    // above, alice now has three; bob's is not among them.
    accounts().signIn(userId, phone);
    const qint64 bob = service.createUser(QStringLiteral("bob"));
    const QString bobToken = QString::fromStdString(accounts().signIn(bob, phone)["token"]);
    const qint64 bobSession = accounts().sessionOfToken(bobToken)->id;

    const QList<SessionInfo> sessions = runTask(state->listSessions());
    ASSERT_EQ(sessions.size(), 3);
    EXPECT_EQ(std::ranges::count_if(sessions, &SessionInfo::current), 1);
    // Another account's session is unknown here.
    EXPECT_EQ(apiFailureOf(state->revokeSession(bobSession)).status, 404);
    EXPECT_TRUE(service.userIdForToken(bobToken));

    // Ending one of the three leaves two; ending the others then reports 1, and only the session
    // in use remains.
    runTask(state->revokeSession(accounts().sessionOfToken(phoneToken)->id));
    EXPECT_FALSE(service.userIdForToken(phoneToken));
    EXPECT_EQ(runTask(state->revokeOtherSessions()), 1);
    EXPECT_EQ(runTask(state->listSessions()).size(), 1);
    // An answer without a count is none ended.
    service.failNext("DELETE", QStringLiteral("/api/me/sessions"), ServiceResponse::json(200, Json::object()));
    EXPECT_EQ(runTask(state->revokeOtherSessions()), 0);
}

TEST_F(AccountOpsTest, ProfileSendsOnlyTheGivenFieldsTrimmed) {
    // Fields left unset do not appear in the request. The whole body is compared below, so a
    // further key would fail the test.
    AppState::ProfileChanges changes;
    changes.displayName = QStringLiteral("  Alice L. ");
    changes.hideBadge = true;
    runTask(state->updateProfile(changes));
    EXPECT_EQ(lastBody(QStringLiteral("/api/me")), (Json{{"display_name", "Alice L."}, {"hide_badge", true}}));
    EXPECT_EQ(state->me()->displayName, QStringLiteral("Alice L."));
    EXPECT_TRUE(state->me()->hideBadge());
}

// An account fetched before a change answered is older than that answer.
TEST_F(AccountOpsTest, AProfileChangeOutlivesAnAccountFetchedBeforeIt) {
    // Holds back the answer to the fetch, so that the profile change, though started later, is
    // answered first.
    service.delayNext("GET", QStringLiteral("/api/me"), std::chrono::milliseconds(500));
    // A QCoro task starts running when it is called, so the fetch is under way before the change
    // is sent.
    QCoro::Task<> fetching = state->refreshMe();
    AppState::ProfileChanges changes;
    changes.displayName = QStringLiteral("Alice L.");
    runTask(state->updateProfile(changes));
    // Waits for the late answer to be handled; checking earlier would prove nothing about it.
    runTask(std::move(fetching));
    EXPECT_EQ(state->me()->displayName, QStringLiteral("Alice L."));
}

TEST_F(AccountOpsTest, AvatarIsCheckedStrippedAndShownWithoutDownload) {
    // Forgets the requests of the login, so that the check below sees only what the upload
    // attempts send.
    service.clearRequests();
    const ApiException refused =
        apiFailureOf(state->uploadAvatar(OutgoingFile::inMemory(QStringLiteral("me.heic"), QByteArray("heic"))));
    // The refusal has the shape of a service error but is made in the application: no request
    // reaches the avatar path.
    expectApiError(refused, 400, QStringLiteral("invalid_image"), QStringLiteral("me.heic"));
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/me/avatar")).empty());

    QFile png(QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-apply-16.png"));
    QByteArray picture;
    if (png.open(QIODevice::ReadOnly))
        picture = png.readAll();
    // The icon comes from Qt's own resources and may be absent from a build; the eight bytes of
    // the PNG signature then stand in for a picture.
    if (picture.isEmpty())
        picture = QByteArray::fromHex("89504e470d0a1a0a");
    runTask(state->uploadAvatar(OutgoingFile::inMemory(QStringLiteral("Me.PNG"), picture)));
    EXPECT_EQ(state->me()->avatarVersion, 1);
    // The file name ends in capitals, "Me.PNG", and the type sent is still the plain image/png.
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/me/avatar")).back().header("Content-Type"), "image/png");
    runTask(state->deleteAvatar());
    EXPECT_EQ(state->me()->avatarVersion, 0);
}

TEST_F(AccountOpsTest, PrivacyExportAndDeletion) {
    runTask(state->setPrivacy(Json{{"typing", false}}));
    EXPECT_FALSE(state->privacy()->typing());

    // The export is offered under a name made of the username and today's date.
    service.user(userId)["username"] = "al/../ice";
    // The file name is built from the application's copy of the account, which must first learn
    // the new username.
    runTask(state->refreshMe());
    runTask(state->exportMyData());
    ASSERT_EQ(dialog.proposed.size(), 1);
    // The slashes become underscores, so "al/../ice" gives "al_.._ice" and cannot lead into
    // another folder; the dots may stay.
    EXPECT_EQ(dialog.proposed.first(), QStringLiteral("Velmora - al_.._ice - 2026-03-10.json"));
    QFile saved(root.filePath(QStringLiteral("saved.json")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.endsWith("}\n"));
    EXPECT_EQ(parseJson(text)["account"]["id"], userId);

    EXPECT_EQ(apiFailureOf(state->deleteAccount(QStringLiteral("wrong"))).error, QStringLiteral("invalid_password"));
    const std::optional<QDateTime> due = runTask(state->deleteAccount(password));
    ASSERT_TRUE(due);
    EXPECT_EQ(due->timeSpec(), Qt::UTC);
    // "soon" is no date. The deletion itself was accepted, so the caller gets an empty due date
    // and no exception.
    service.failNext("POST", QStringLiteral("/api/me/delete"), ServiceResponse::json(200, Json{{"deletion_due_at", "soon"}}));
    EXPECT_FALSE(runTask(state->deleteAccount(password)));
}

}  // namespace
