// Checks of the translation tables shipped with the application: the key set,
// the placeholders of every translation, non-empty texts, and the keys that
// screens build at run time. Then a table of lookups through the shipped tables.

#include "build_paths.h"
#include "table_file.h"

#include "l10n/l10n.h"

#include "qt_printers.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString baseLanguage = QStringLiteral("fr");
// The application's name is written once, in French, for every language.
const QSet<QString> frenchOnlyKeys{QStringLiteral("app_name"), QStringLiteral("app_full_name")};

QSet<QString> referenceKeys() {
    QFile list(inSourceFolder(QStringLiteral("tests/l10n/keys.txt")));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QSet<QString> keys;
    for (const QByteArray &line : list.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            keys.insert(QString::fromUtf8(line.trimmed()));
    }
    return keys;
}

QSet<QString> expectedKeys(const QString &language) {
    QSet<QString> keys = referenceKeys();
    if (language != baseLanguage)
        keys -= frenchOnlyKeys;
    return keys;
}

const TableFile &shipped(const QString &language) {
    static QHash<QString, TableFile> tables;
    if (!tables.contains(language))
        tables.insert(language, readTableFile(QStringLiteral(":/l10n/%1.json").arg(language)));
    return tables[language];
}

QStringList sorted(const QSet<QString> &keys) {
    QStringList list(keys.cbegin(), keys.cend());
    list.sort();
    return list;
}

// The first few keys of a list, enough to point at a fault.
QString sample(const QStringList &keys) {
    return keys.mid(0, 10).join(QStringLiteral(", ")) + (keys.size() > 10 ? QStringLiteral(", …") : QString());
}

// German and Italian are written after French and English: until then only
// their completeness may lag behind.
class ShippedTable : public testing::TestWithParam<const char *> {
protected:
    QString language() const { return QString::fromLatin1(GetParam()); }
};

TEST(ShippedTables, ReferenceKeySetIsWhole) {
    const QSet<QString> keys = referenceKeys();
    ASSERT_EQ(keys.size(), 1592);
    qsizetype errors = 0;
    qsizetype withPlaceholders = 0;
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("err_")))
            ++errors;
        else if (!placeholdersOf(shipped(baseLanguage).texts.value(key)).isEmpty())
            ++withPlaceholders;
    }
    EXPECT_EQ(errors, 90);
    EXPECT_EQ(withPlaceholders, 200);
    for (const QString &key : frenchOnlyKeys)
        EXPECT_TRUE(keys.contains(key)) << key.toStdString();
}

TEST_P(ShippedTable, IsWellFormed) {
    const TableFile &table = shipped(language());
    ASSERT_TRUE(table.readable) << "table " << language().toStdString() << " is missing or not a JSON object";
    EXPECT_TRUE(table.duplicateKeys.isEmpty()) << "duplicate keys: " << sample(table.duplicateKeys).toStdString();
    EXPECT_TRUE(table.nonTextKeys.isEmpty()) << "entries that are not text: " << sample(table.nonTextKeys).toStdString();
}

TEST_P(ShippedTable, HoldsNoUnknownKey) {
    QSet<QString> keys(shipped(language()).texts.keyBegin(), shipped(language()).texts.keyEnd());
    const QStringList unknown = sorted(keys - expectedKeys(language()));
    EXPECT_TRUE(unknown.isEmpty()) << unknown.size() << " unknown keys: " << sample(unknown).toStdString();
}

TEST_P(ShippedTable, TextsAreWrittenAndKeepTheFrenchPlaceholders) {
    const l10n::Table &texts = shipped(language()).texts;
    const l10n::Table &base = shipped(baseLanguage).texts;
    for (auto entry = texts.cbegin(); entry != texts.cend(); ++entry) {
        EXPECT_FALSE(entry->trimmed().isEmpty()) << entry.key().toStdString() << " has no text";
        if (!base.contains(entry.key()))
            continue;  // reported as unknown
        EXPECT_EQ(sorted(placeholdersOf(*entry)), sorted(placeholdersOf(base.value(entry.key()))))
            << language().toStdString() << " text of " << entry.key().toStdString() << ": " << entry->toStdString();
    }
}

TEST_P(ShippedTable, HoldsEveryKey) {
    const l10n::Table &texts = shipped(language()).texts;
    QSet<QString> keys(texts.keyBegin(), texts.keyEnd());
    const QStringList missing = sorted(expectedKeys(language()) - keys);
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " missing keys: " << sample(missing).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedTable, testing::Values("fr", "en", "de", "it"));

TEST(ShippedTables, FrenchPlaceholdersAreTheKnownNames) {
    const QSet<QString> known{"a",     "actor", "age",      "clean",  "count", "current", "date",  "delay",
                              "done",  "duration", "email", "emoji",  "error", "failed",  "from",  "group",
                              "h",     "key",   "kind",     "kinds",  "later", "left",    "list",  "max",
                              "min",   "n",     "name",     "names",  "page",  "pct",     "privacy", "q",
                              "quota", "received", "ref",   "right",  "sent",  "size",    "start", "t",
                              "target", "terms", "time",    "title",  "to",    "total",   "used",  "v",
                              "when"};
    const l10n::Table &base = shipped(baseLanguage).texts;
    for (auto entry = base.cbegin(); entry != base.cend(); ++entry) {
        const QStringList strange = sorted(placeholdersOf(*entry) - known);
        EXPECT_TRUE(strange.isEmpty()) << entry.key().toStdString() << " holds " << strange.join(' ').toStdString();
    }
}

// Keys that the client puts together from a prefix and a code or a name.
QStringList keysBuiltAtRunTime() {
    QStringList keys;
    // Failures the client raises itself (the service's own codes are the table's err_ keys).
    for (const char *code : {"network", "too_fast", "call_full", "call_choose", "call_mic", "call_no_mic", "call_busy",
                             "call_in_progress", "call_unavailable", "call_no_connection", "call_not_direct"})
        keys << QStringLiteral("err_") + QLatin1String(code);
    for (const char *code : {"cancelled", "unavailable", "exists", "none", "error"})
        keys << QStringLiteral("err_passkey_") + QLatin1String(code);
    for (const char *section : {"conversations", "calls_title", "contacts", "invite", "me", "settings"})
        keys << QStringLiteral("nav_") + QLatin1String(section);
    for (const char *filter : {"all", "unread", "favorites", "groups"})
        keys << QStringLiteral("filter_") + QLatin1String(filter);
    // The "all" filter searches and stays empty with texts of its own.
    for (const char *filter : {"unread", "favorites", "groups"}) {
        keys << QStringLiteral("filter_%1_search").arg(QLatin1String(filter));
        keys << QStringLiteral("filter_%1_empty").arg(QLatin1String(filter));
    }
    for (int grade = 0; grade <= 4; ++grade)
        keys << QStringLiteral("pw_strength_%1").arg(grade);
    return keys;
}

TEST(ShippedTables, KeysBuiltAtRunTimeResolve) {
    for (const QString &key : keysBuiltAtRunTime()) {
        EXPECT_TRUE(shipped(baseLanguage).texts.contains(key)) << key.toStdString();
        EXPECT_TRUE(shipped(QStringLiteral("en")).texts.contains(key)) << key.toStdString();
        for (const char *language : {"fr", "en", "de", "it"})
            EXPECT_NE(l10n::trLang(QLatin1String(language), key), key) << language << " " << key.toStdString();
    }
}

struct Lookup {
    const char *language;
    const char *key;
    l10n::Params params;
    const char *expected;
};

void PrintTo(const Lookup &lookup, std::ostream *out) { *out << lookup.language << ' ' << lookup.key; }

class ShippedLookup : public testing::TestWithParam<Lookup> {};

TEST_P(ShippedLookup, GivesTheText) {
    const Lookup &lookup = GetParam();
    EXPECT_EQ(l10n::trLang(QLatin1String(lookup.language), QLatin1String(lookup.key), lookup.params),
              QString::fromUtf8(lookup.expected));
}

INSTANTIATE_TEST_SUITE_P(
    FallbackElisionAndPlaceholders, ShippedLookup,
    testing::Values(
        // French elides "de" and "que" before a vowel, never before a consonant or a digit.
        Lookup{"fr", "report_message_title", {{"name", "Irène"}}, "Signaler un message d'Irène"},
        Lookup{"fr", "report_message_title", {{"name", "Paul"}}, "Signaler un message de Paul"},
        Lookup{"fr", "e2ee_keys_changed_title", {{"name", "Yves"}}, "Les clés d'Yves ont changé"},
        Lookup{"fr", "quiet_range", {{"from", "08:00"}, {"to", "Aube"}}, "De 08:00 à Aube"},
        // Every occurrence of a placeholder is filled; an unfilled one stays as written.
        Lookup{"fr", "block_name", {{"name", "Éric"}}, "Bloquer Éric"},
        Lookup{"fr", "pdf_page", {{"page", "3"}}, "Page 3 sur {count}"},
        Lookup{"fr",
               "auto_clean_sub",
               {{"start", "80"}, {"target", "60"}},
               "À 80\u00a0% d'utilisation, supprime du serveur les médias les plus anciens, jusqu'à 60\u00a0%."},
        Lookup{"en", "auto_clean_sub", {{"start", "80"}, {"target", "60"}},
               "At 80% usage, deletes the oldest media from the server, down to 60%."},
        Lookup{"en", "e2ee_their_keys_changed", {{"name", "Anne"}}, "🔒 Unreadable: Anne's keys changed"},
        Lookup{"en", "quiet_range", {{"from", "22:00"}, {"to", "07:00"}}, "From 22:00 to 07:00"},
        // The application's name exists only in French and serves every language.
        Lookup{"en", "app_name", {}, "Velmora"},
        Lookup{"de", "app_full_name", {}, "Velmora"},
        Lookup{"it", "app_name", {}, "Velmora"},
        // A language without a table reads French, elided; a key no table holds is shown as itself.
        Lookup{"es", "e2ee_keys_changed_title", {{"name", "Ana"}}, "Les clés d'Ana ont changé"},
        Lookup{"it", "no_such_key", {{"name", "Ana"}}, "no_such_key"},
        Lookup{"en", "err_no_such_code", {}, "err_no_such_code"}));

}  // namespace
