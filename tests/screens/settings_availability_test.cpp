#include "signed_in_fixture.h"

#include "screens/settings/settings_registry.h"

namespace {

QStringList availableOf(AppState &state, const QStringList &ids) {
    QStringList available;
    for (const QString &id : ids)
        if (settingsEntry(id).available(state))
            available.append(id);
    return available;
}

const QStringList kWatched{QStringLiteral("profile"),       QStringLiteral("presence"),
                           QStringLiteral("who_calls"),     QStringLiteral("login_alert"),
                           QStringLiteral("keep_archived"), QStringLiteral("terms"),
                           QStringLiteral("privacy_policy"), QStringLiteral("storage_by_chat"),
                           QStringLiteral("swipe"),         QStringLiteral("permissions"),
                           QStringLiteral("gallery")};

using SettingsAvailability = SignedInTest;

} // namespace

// Entries that depend on the account appear as the state learns it: the
// privacy entries once the choices are loaded (login alert and keeping
// chats archived only once the choices hold them), the legal texts while the
// account has terms to accept, the storage per chat while the local store is
// open; the other platforms' entries never.
TEST_F(SettingsAvailability, FollowsWhatTheStateHolds) {
    EXPECT_EQ(availableOf(*state, kWatched), QStringList{QStringLiteral("profile")});

    service.user(userId)["terms_required"] = 2;
    signIn();
    runTask(state->setPrivacy(Json{{"login_alert", true}}));
    ASSERT_TRUE(state->privacy());
    ASSERT_TRUE(state->db());
    const QStringList expected{QStringLiteral("profile"),        QStringLiteral("presence"),
                               QStringLiteral("who_calls"),      QStringLiteral("login_alert"),
                               QStringLiteral("terms"),          QStringLiteral("privacy_policy"),
                               QStringLiteral("storage_by_chat")};
    EXPECT_EQ(availableOf(*state, kWatched), expected);

    runTask(state->setPrivacy(Json{{"keep_archived", false}}));
    EXPECT_TRUE(settingsEntry(QStringLiteral("keep_archived")).available(*state));
}
