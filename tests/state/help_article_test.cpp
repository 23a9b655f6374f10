// The help asset's strict reader, the substitution of interface texts, the
// search in the four languages and the guard against secrets.
#include "api/json.h"
#include "api/json_read.h"
#include "l10n/l10n.h"
#include "state/help_article.h"
#include "state/secret_guard.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

Json languageText(const std::string &title, const std::string &words, const std::string &body) {
    return Json{{"t", title}, {"w", words}, {"b", body}};
}

// An article with the same texts in every language unless given.
Json article(const std::string &id, const std::string &title, const std::string &words = "",
             const std::string &body = "") {
    Json json{{"id", id}, {"group", "app"}, {"icon", "help"}, {"links", Json::array({"help"})}};
    for (const char *lang : {"fr", "en", "de", "it"})
        json[lang] = languageText(title, words, body);
    return json;
}

QStringList idsOf(const QList<HelpArticle> &articles) {
    QStringList ids;
    for (const HelpArticle &a : articles)
        ids << a.id;
    return ids;
}

QList<HelpArticle> parsed(const Json &list) { return HelpArticle::parse(dumpJson(list)); }

TEST(HelpArticles, TheReaderIsStrict) {
    const Json good = article("a", "Title");
    EXPECT_EQ(parsed(Json::array({good})).size(), 1);
    // Keys outside the format are ignored.
    Json extra = good;
    extra["extra"] = 5;
    extra["en"]["x"] = Json::array();
    EXPECT_EQ(parsed(Json::array({extra})).size(), 1);

    struct Broken {
        const char *what;
        std::function<void(Json &)> damage;
    };
    const Broken broken[] = {
        {"id missing", [](Json &a) { a.erase("id"); }},
        {"id a number", [](Json &a) { a["id"] = 3; }},
        {"group null", [](Json &a) { a["group"] = nullptr; }},
        {"icon missing", [](Json &a) { a.erase("icon"); }},
        {"links a text", [](Json &a) { a["links"] = "help"; }},
        {"a link a number", [](Json &a) { a["links"] = Json::array({"help", 4}); }},
        {"a language missing", [](Json &a) { a.erase("it"); }},
        {"a language a text", [](Json &a) { a["de"] = "Titel"; }},
        {"a title missing", [](Json &a) { a["fr"].erase("t"); }},
        {"search words missing", [](Json &a) { a["en"].erase("w"); }},
        {"a body a list", [](Json &a) { a["it"]["b"] = Json::array(); }},
    };
    for (const Broken &c : broken) {
        Json damaged = good;
        c.damage(damaged);
        // One bad article fails the whole list, the good one beside it too.
        EXPECT_THROW(parsed(Json::array({good, damaged})), FormatException) << c.what;
    }
    EXPECT_THROW(parsed(Json::object()), FormatException);
    EXPECT_THROW(parsed(Json::array({good, "text"})), FormatException);
    EXPECT_THROW(HelpArticle::parse("[{"), std::exception);
}

TEST(HelpArticles, KeysInBracesReadAsInterfaceTexts) {
    Json json = article("a", "{app_lock} and {no_such_key_here}", "{app_lock}", "Open {nav_settings}.\n{x-y}");
    json["de"] = languageText("Über {app_lock}", "", "");
    const HelpArticle a = parsed(Json::array({json})).first();
    EXPECT_EQ(a.title(QStringLiteral("en")), l10n::trLang(QStringLiteral("en"), QStringLiteral("app_lock")) +
                                                 QStringLiteral(" and ") +
                                                 l10n::trLang(QStringLiteral("en"), QStringLiteral("no_such_key_here")));
    EXPECT_EQ(a.title(QStringLiteral("de")), QStringLiteral("Über ") + l10n::trLang(QStringLiteral("de"), QStringLiteral("app_lock")));
    // Braces around anything but letters, digits and underscores stay as written.
    EXPECT_EQ(a.body(QStringLiteral("it")), QStringLiteral("Open ") +
                                                l10n::trLang(QStringLiteral("it"), QStringLiteral("nav_settings")) +
                                                QStringLiteral(".\n{x-y}"));
    // Another language reads the English text, with replacements in its own language.
    EXPECT_EQ(a.title(QStringLiteral("es")).left(5), l10n::trLang(QStringLiteral("es"), QStringLiteral("app_lock")).left(5));
    // Search words are never replaced.
    EXPECT_EQ(a.words(QStringLiteral("fr")), QStringLiteral("{app_lock}"));
}

// The shipped asset: readable, every language present, the ids that other
// screens open defined, and no key in braces without a translation.
TEST(HelpArticles, TheShippedArticlesHoldWhatTheAppOpens) {
    const QList<HelpArticle> articles = HelpArticle::all();
    const QStringList ids = idsOf(articles);
    for (const char *id : {"assistant", "send_failed", "password", "lock_chat", "private_notifications", "new_device"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(id))) << id;
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
    for (const HelpArticle &a : articles) {
        for (const char *lang : {"fr", "en", "de", "it"}) {
            const QString language = QString::fromLatin1(lang);
            for (const QString &text : {a.title(language), a.body(language)}) {
                EXPECT_FALSE(text.isEmpty()) << a.id.toStdString() << " " << lang;
                EXPECT_FALSE(text.contains(u'{')) << a.id.toStdString() << " " << lang << ": " << text.toStdString();
            }
        }
    }
    EXPECT_EQ(HelpArticle::all().size(), articles.size());
}

struct SearchCase {
    const char *lang;
    const char *query;
    QStringList expected;
};

void PrintTo(const SearchCase &c, std::ostream *out) { *out << c.lang << " \"" << c.query << '"'; }

class HelpSearch : public testing::TestWithParam<SearchCase> {
protected:
    static QList<HelpArticle> articles() {
        Json fr = article("lock", "Verrouiller une conversation", "cacher code", "Ouvrez le menu de la conversation.");
        fr["en"] = languageText("Lock a chat", "hide code", "Open the chat's menu.");
        fr["de"] = languageText("Einen Chat sperren", "verstecken code", "Öffnen Sie das Menü des Chats.");
        fr["it"] = languageText("Bloccare una chat", "nascondere codice", "Apri il menu della chat.");
        Json pw = article("password", "x", "", "");
        pw["fr"] = languageText("Changer mon mot de passe", "oublié sécurité", "Ouvrez les réglages de sécurité.");
        pw["en"] = languageText("Change my password", "forgotten security", "Open the security settings, then the chat.");
        pw["de"] = languageText("Mein Passwort ändern", "vergessen sicherheit", "Öffnen Sie die Sicherheit.");
        pw["it"] = languageText("Cambiare la password", "dimenticata sicurezza", "Apri la sicurezza della chat.");
        Json notes = article("notes", "x", "", "");
        notes["fr"] = languageText("Notifications privées", "aperçu", "Les notifications masquent l'expéditeur.");
        notes["en"] = languageText("Private notifications", "preview", "Notifications hide the sender.");
        notes["de"] = languageText("Private Benachrichtigungen", "vorschau", "Benachrichtigungen verbergen den Absender.");
        notes["it"] = languageText("Notifiche private", "anteprima", "Le notifiche nascondono il mittente.");
        Json hiding = article("keyed", "{app_lock}", "", "");
        return parsed(Json::array({fr, pw, notes, hiding}));
    }
};

TEST_P(HelpSearch, FindsTheBestFirst) {
    const SearchCase &c = GetParam();
    EXPECT_EQ(idsOf(searchHelp(articles(), QString::fromUtf8(c.query), QString::fromLatin1(c.lang))), c.expected);
}

const QStringList all{QStringLiteral("lock"), QStringLiteral("password"), QStringLiteral("notes"), QStringLiteral("keyed")};

INSTANTIATE_TEST_SUITE_P(
    FourLanguages, HelpSearch,
    testing::Values(
        // Blank: everything, in list order.
        SearchCase{"en", "   ", all}, SearchCase{"fr", "", all},
        // Title words (5) beat search words (4) beat the body (1).
        SearchCase{"en", "chat", {QStringLiteral("lock"), QStringLiteral("password")}},
        SearchCase{"it", "chat", {QStringLiteral("lock"), QStringLiteral("password")}},
        SearchCase{"de", "sicherheit", {QStringLiteral("password")}},
        SearchCase{"en", "security", {QStringLiteral("password")}},
        // Accents and case fold away both ways.
        // "verrouill" is also in the French text of the key in braces.
        SearchCase{"fr", "VERROUILLER", {QStringLiteral("lock"), QStringLiteral("keyed")}},
        SearchCase{"fr", "oublie", {QStringLiteral("password")}},
        SearchCase{"de", "andern", {QStringLiteral("password")}},
        SearchCase{"de", "ÄNDERN", {QStringLiteral("password")}},
        SearchCase{"it", "notifiche", {QStringLiteral("notes")}},
        // Long terms are cut by two: "notifications" is looked for as "notificatio".
        SearchCase{"fr", "notifications", {QStringLiteral("notes")}},
        // Stop words and short words go; "mon" and "de" are not searched.
        SearchCase{"fr", "comment changer mon mot de passe", {QStringLiteral("password")}},
        // Only stop words and short words: the whole query is one term (cut by two).
        SearchCase{"en", "how can I", {}},
        SearchCase{"en", "my pa", {QStringLiteral("password")}},
        // A key in braces is searched through its text.
        SearchCase{"en", "app lock", {QStringLiteral("keyed"), QStringLiteral("lock")}},
        SearchCase{"de", "nichts dergleichen", {}}),
    [](const testing::TestParamInfo<SearchCase> &info) { return "case" + std::to_string(info.index); });

TEST(HelpSearchScores, TheWholeQueryInTheTitleAddsTwentyAndTermsCountOncePerArticle) {
    // A term given twice counts twice: "b" and "c" hold it in their titles
    // (5 + 5, in list order), "a" only in its words and body (4 + 4).
    const QList<HelpArticle> list =
        parsed(Json::array({article("a", "nothing", "lock lock", "lock"), article("b", "lock", "lock", "lock"),
                            article("c", "lock chat now", "", ""), article("d", "other", "", "chat")}));
    EXPECT_EQ(idsOf(searchHelp(list, QStringLiteral("lock lock"), QStringLiteral("en"))),
              (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    // The whole query in a title adds 20 on top of its terms (20 + 5 + 5).
    EXPECT_EQ(idsOf(searchHelp(list, QStringLiteral("lock chat"), QStringLiteral("en"))),
              (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("d")}));
}

struct SecretCase {
    const char *text;
    bool secret;
};

void PrintTo(const SecretCase &c, std::ostream *out) { *out << '"' << c.text << '"'; }

class SecretGuard : public testing::TestWithParam<SecretCase> {};

TEST_P(SecretGuard, RecognisesKeysAndCodes) {
    EXPECT_EQ(holdsSecret(QString::fromUtf8(GetParam().text)), GetParam().secret);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SecretGuard,
    testing::Values(
        // Recovery-key-like runs need a digit 2 to 7.
        SecretCase{"ABCD EFGH IJKL MNOP QRST UVWX YZAB CDEF", false},
        SecretCase{"ABCD EFGH IJKL MNOP QRST UVWX YZAB CDE2", true},
        SecretCase{"ma clé : abcd-efgh-ijkl-mnop-qrst-uvwx-yzab-cd7f merci", true},
        SecretCase{"ABCD\tEFGH  IJKL-MNOP QRST--UVWX YZAB 3CDE", true},
        SecretCase{"ABCD EFGH IJKL MNOP QRST UVWX YZAB", false},
        SecretCase{"ABCD EFGH IJKL MNOP QRST UVWX YZAB CD8F", false},
        // Six-digit codes.
        SecretCase{"123456", true}, SecretCase{"123 456", true}, SecretCase{"code: 123456.", true},
        SecretCase{"le code est 123456 ", true}, SecretCase{"123456 merci", true}, SecretCase{"x123456", true},
        SecretCase{"123456\n", true}, SecretCase{"Mein Code 654 321!", true},
        SecretCase{"1234567", false}, SecretCase{"+123456", false}, SecretCase{"call +33 123456", true},
        SecretCase{"123-456", false}, SecretCase{"123456 7", false}, SecretCase{"12345", false},
        SecretCase{"0123456", false}, SecretCase{"123456  ", true}, SecretCase{"Come posso cambiare la password?", false}),
    [](const testing::TestParamInfo<SecretCase> &info) { return "case" + std::to_string(info.index); });

}  // namespace
