/*
 * Prepares two connected demo users with a direct conversation and returns their sign-in data. It
 * can run again on loaded data: accounts are looked up by email and kept, and a conversation is
 * made only when none fits.
 */
#include "demo_accounts.h"

#include "account_store.h"
#include "conversation_routes.h"
#include "loopback_service.h"
#include "people_store.h"

namespace {

struct DemoPerson {
    const char *username;
    const char *displayName;
};
// The code below connects the first two entries by position, so at least two are needed.
constexpr DemoPerson demoPeople[] = {{"alice", "Alice"}, {"bob", "Bob"}};

}  // namespace

std::vector<DemoAccount> prepareDemoAccounts(LoopbackService &service) {
    AccountStore &accounts = service.accounts();
    std::vector<DemoAccount> prepared;
    std::vector<qint64> ids;
    for (const DemoPerson &person : demoPeople) {
        const QString username = QString::fromLatin1(person.username);
        const QString email = username + QStringLiteral("@velmora.test");
        const QString password = AccountStore::randomToken(12);
        // New at each call, for existing accounts too, so the password returned last is the one
        // that counts.
        std::optional<qint64> id = accounts.userByEmail(email);
        if (id)
            accounts.setPassword(*id, password);
        else
            id = accounts.createAccount(email, username, QString::fromLatin1(person.displayName), password,
                                        accounts.termsVersion);
        ids.push_back(*id);
        prepared.push_back(DemoAccount{email, password});
    }
    service.people().connect(ids[0], ids[1]);
    ConversationStore &conversations = service.conversations();
    // A direct conversation that either of them has left does not count, and a new one is made.
    const bool talking = std::ranges::any_of(conversations.idsOf(ids[0]), [&](qint64 id) {
        const ConversationStore::Record &record = conversations.at(id);
        return record.kind == QLatin1String("direct") && record.isActiveMember(ids[0]) && record.isActiveMember(ids[1]);
    });
    if (!talking)
        conversations.create(QStringLiteral("direct"), {ids[0], ids[1]});
    return prepared;
}
