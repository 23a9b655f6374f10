/*
 * Checks the settings search and the registry it draws on, without a window or an account. The
 * search takes a locale, a predicate that says which entries are available, and the query; the
 * predicate here is built from two fixed id lists and a pretended account state. Results are
 * compared as ordered id lists, so a change in ranking fails as surely as a missing entry. The
 * registry test pins the structure that search and paths depend on, so adding or moving an entry
 * means updating its numbers and lists.
 */
#include "screens/settings/settings_registry.h"
#include "screens/settings/settings_search.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Listed in the registry but never offered on this platform.
const QSet<QString> kNever{QStringLiteral("hide_content"), QStringLiteral("private_keyboard"),
                           QStringLiteral("swipe"),        QStringLiteral("hd_videos"),
                           QStringLiteral("gallery"),      QStringLiteral("gallery_ios"),
                           QStringLiteral("notify_sound_android"), QStringLiteral("icon_badge"),
                           QStringLiteral("ringtone"),     QStringLiteral("permissions")};

// What waits for the account's data: privacy choices, terms, the local
// store, the service's passkeys and the encryption status.
const QSet<QString> kWaiting{
    QStringLiteral("presence"),    QStringLiteral("photo"),      QStringLiteral("status"),
    QStringLiteral("receipts"),    QStringLiteral("typing"),     QStringLiteral("ephemeral"),
    QStringLiteral("groups"),      QStringLiteral("who_calls"),  QStringLiteral("login_alert"),
    QStringLiteral("keep_archived"), QStringLiteral("terms"),    QStringLiteral("privacy_policy"),
    QStringLiteral("storage_by_chat"), QStringLiteral("passkeys"), QStringLiteral("e2ee")};

enum class Account { loaded, fresh, noSecurity };

bool availableFor(Account account, const SettingsEntry &entry) {
    if (kNever.contains(entry.id))
        return false;
    switch (account) {
    case Account::loaded: return true;
    case Account::fresh: return !kWaiting.contains(entry.id);
    case Account::noSecurity: return entry.id != QLatin1String("security");
    }
    // Reached by no named account state; it gives the function a result on the path after the
    // switch.
    return true;
}

// Keeps the order of the search results, which the expected lists rely on.
QStringList idsOf(const QList<const SettingsEntry *> &entries) {
    QStringList ids;
    for (const SettingsEntry *entry : entries)
        ids.append(entry->id);
    return ids;
}

} // namespace

// Every query as a person types it, in each interface language: blanks find
// nothing, case and accents on either side do not matter, words match in any
// order, only the current language's titles count, entries whose own title
// matches come before those found through their parent, and unavailable
// entries, or entries under an unavailable parent, are never found.
TEST(SettingsSearch, FindsByFoldedWordsOfThePath) {
    struct Case {
        const char *language;
        QString query;
        Account account;
        QStringList expected;
    };
    const auto ids = [](const char *list) { return QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts); };
    const Case cases[] = {
        {"en", QStringLiteral("  \t "), Account::loaded, {}},
        {"en", QStringLiteral("\u00A0\n"), Account::loaded, {}},
        {"en", QStringLiteral("\u0301"), Account::loaded, {}},
        {"fr", QStringLiteral("securite"), Account::loaded,
         ids("security_check security password passkeys two_factor login_alert key_changes e2ee")},
        {"fr", QStringLiteral("SÉCURITÉ"), Account::fresh,
         ids("security_check security password two_factor key_changes")},
        {"fr", QStringLiteral("security"), Account::loaded, {}},
        {"en", QStringLiteral("É-MAIL"), Account::loaded, ids("email")},
        {"fr", QStringLiteral("decorations"), Account::loaded, ids("decor")},
        {"fr", QStringLiteral("economie donnees"), Account::loaded, ids("call_low_data")},
        {"en", QStringLiteral("devices other"), Account::loaded, ids("sign_out_others")},
        {"en", QStringLiteral("account"), Account::loaded,
         ids("account delete_account email export terms privacy_policy")},
        {"en", QStringLiteral("account"), Account::fresh, ids("account delete_account email export")},
        {"de", QStringLiteral("daten"), Account::loaded,
         ids("export privacy_policy privacy call_low_data data_used presence photo status receipts typing "
             "ephemeral groups who_calls app_lock secret_code locked blocked")},
        {"de", QStringLiteral("Daten"), Account::fresh,
         ids("export privacy call_low_data data_used app_lock secret_code locked blocked")},
        {"it", QStringLiteral("chat  archiv"), Account::loaded, ids("keep_archived archived storage_by_chat")},
        {"it", QStringLiteral("archiv chat"), Account::fresh, ids("archived")},
        {"en", QStringLiteral("swipe"), Account::loaded, {}},
        {"en", QStringLiteral("permissions"), Account::loaded, {}},
        {"en", QStringLiteral("password"), Account::noSecurity, {}},
        {"en", QStringLiteral("password"), Account::loaded, ids("password")},
    };
    for (const Case &c : cases) {
        const auto available = [&c](const SettingsEntry &entry) { return availableFor(c.account, entry); };
        const QLocale locale(QString::fromLatin1(c.language));
        EXPECT_EQ(idsOf(searchSettings(locale, available, c.query)), c.expected)
            << c.language << " " << c.query.toStdString() << " " << int(c.account);
    }
}

TEST(SettingsSearch, PathJoinsParentAndTitleInTheLanguage) {
    struct Case {
        const char *language;
        const char *id;
        QString path;
    };
    const Case cases[] = {
        {"fr", "two_factor", QStringLiteral("Sécurité \u203A Double authentification")},
        {"de", "service_status", QStringLiteral("Über \u203A Dienststatus")},
        {"it", "security", QStringLiteral("Sicurezza")},
        {"en", "invite", QStringLiteral("Add a contact")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(settingsPath(QLocale(QString::fromLatin1(c.language)), settingsEntry(QString::fromLatin1(c.id))),
                  c.path)
            << c.id;
}

// The registry's shape: unique ids, fifteen top-level places with the rest
// one level below them, a page or else an action for each, and the
// confirmation before the three sensitive pages.
TEST(SettingsRegistry, HasItsFixedShape) {
    const QList<SettingsEntry> &entries = settingsEntries();
    // With 15 top-level places, 62 entries lie below them. A wrong count ends the test here,
    // before the lists are gathered.
    ASSERT_EQ(entries.size(), 77);
    QSet<QString> ids;
    QStringList topLevel;
    QStringList guarded;
    QStringList actions;
    for (const SettingsEntry &entry : entries) {
        EXPECT_FALSE(ids.contains(entry.id)) << entry.id.toStdString();
        ids.insert(entry.id);
        // Comparing the two as booleans demands exactly one: an entry with both a page and an
        // action fails, and so does one with neither.
        EXPECT_NE(bool(entry.pageBuilder), bool(entry.action)) << entry.id.toStdString();
        // A parent must itself be top-level, which limits the tree to two levels. A parent id that
        // is not in the registry makes settingsEntry throw, so a misspelt one fails the test too.
        if (entry.parentId.isEmpty())
            topLevel.append(entry.id);
        else
            EXPECT_TRUE(settingsEntry(entry.parentId).parentId.isEmpty()) << entry.id.toStdString();
        if (entry.guarded)
            guarded.append(entry.id);
        if (entry.action)
            actions.append(entry.id);
    }
    // These comparisons include the order, so the registry must list its entries in this sequence.
    EXPECT_EQ(topLevel, QString::fromLatin1("profile security_check account security privacy devices chats "
                                            "notifications calls appearance storage permissions invite help about")
                            .split(u' '));
    EXPECT_EQ(guarded, QString::fromLatin1("email delete_account password").split(u' '));
    EXPECT_EQ(actions, QString::fromLatin1("locked archived invite").split(u' '));
    EXPECT_THROW(settingsEntry(QStringLiteral("nowhere")), std::invalid_argument);
}
