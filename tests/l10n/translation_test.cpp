#include "l10n/l10n.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

using l10n::Params;
using l10n::Translator;

const Translator &fixture() {
    static const Translator translator({
        {"fr",
         {{"of", "Les clés de {name} ont changé"},
          {"that", "Il faut que {name} réponde"},
          {"both", "De {a} à {b}"},
          {"french_only", "Le groupe de {name}"},
          {"english_has_de", "Texte de {name}"}}},
        {"en", {{"english_has_de", "Hymn de {name}"}, {"of", "{name}'s keys changed"}}},
    });
    return translator;
}

struct ElisionCase {
    const char *text;
    const char *value;
    const char *expected;
};

class Elision : public testing::TestWithParam<ElisionCase> {};

TEST_P(Elision, ElidesOnlyBeforeAVowelAfterAWordBoundary) {
    const auto &c = GetParam();
    const Translator translator({{"fr", {{"key", c.text}}}});
    EXPECT_EQ(translator.text("fr", "key", {{"name", c.value}}), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    FrenchTexts, Elision,
    testing::Values(ElisionCase{"de {name}", "Anne", "d'Anne"}, ElisionCase{"de {name}", "Paul", "de Paul"},
                    ElisionCase{"de {name}", "Yves", "d'Yves"}, ElisionCase{"de {name}", "Éric", "d'Éric"},
                    ElisionCase{"que {name}", "Irène", "qu'Irène"}, ElisionCase{"Que {name}", "Ulla", "Qu'Ulla"},
                    ElisionCase{"De {name}", "Anne", "D'Anne"}, ElisionCase{"de{name}", "Anne", "deAnne"},
                    ElisionCase{"ode {name}", "Anne", "ode Anne"}, ElisionCase{"(de {name})", "Anne", "(d'Anne)"},
                    ElisionCase{"«de {name}»", "Anne", "«d'Anne»"},
                    ElisionCase{"de {name} et de {name}", "Ève", "d'Ève et d'Ève"},
                    ElisionCase{"de  {name}", "Anne", "de  Anne"}, ElisionCase{"de {name}", "", "de "},
                    ElisionCase{"de {name}", "1 an", "de 1 an"}));

TEST(Translation, FallsBackToFrenchThenToTheKey) {
    const Translator &translator = fixture();
    const Params anne{{"name", "Anne"}};
    // The English text is used as it is; a French text reached by fallback is still French.
    EXPECT_EQ(translator.text("en", "of", anne), "Anne's keys changed");
    EXPECT_EQ(translator.text("en", "french_only", anne), "Le groupe d'Anne");
    EXPECT_EQ(translator.text("en", "english_has_de", anne), "Hymn de Anne");
    EXPECT_EQ(translator.text("fr", "english_has_de", anne), "Texte d'Anne");
    // A language without a table reads the French one.
    EXPECT_EQ(translator.text("es", "of", anne), "Les clés d'Anne ont changé");
    EXPECT_EQ(translator.text("de", "no_such_key", anne), "no_such_key");
}

TEST(Translation, FillsPlaceholdersInOrderAndKeepsUnfilledOnes) {
    const Translator &translator = fixture();
    EXPECT_EQ(translator.text("fr", "both", {{"a", "Ida"}, {"b", "Omar"}}), "D'Ida à Omar");
    EXPECT_EQ(translator.text("fr", "both", {{"a", "Paul"}}), "De Paul à {b}");
    EXPECT_EQ(translator.text("fr", "that"), "Il faut que {name} réponde");
    // Values are applied one after the other: a value may bring in a later placeholder.
    EXPECT_EQ(translator.text("fr", "both", {{"a", "{b}"}, {"b", "Omar"}}), "D'Omar à Omar");
}

// A table is read the first time a lookup needs it, and once, even when
// lookups on several threads need it at the same moment.
TEST(Translation, ReadsEachTableOnceWhenFirstNeeded) {
    std::mutex mutex;
    QStringList reads;
    const Translator translator({"fr", "en", "de"}, [&](const QString &language) {
        const std::lock_guard lock(mutex);
        reads.append(language);
        return l10n::Table{{"hello", language + " hello"}};
    });
    EXPECT_TRUE(reads.isEmpty());
    EXPECT_EQ(translator.text("en", "hello"), "en hello");
    EXPECT_EQ(reads, QStringList{"en"});
    // A key missing from English is looked for in French, which is read then.
    EXPECT_EQ(translator.text("en", "no_such_key"), "no_such_key");
    EXPECT_EQ(reads, (QStringList{"en", "fr"}));
    // A language without a table reads nothing more.
    EXPECT_EQ(translator.text("es", "hello"), "fr hello");
    EXPECT_EQ(reads, (QStringList{"en", "fr"}));

    std::vector<QString> seen(8);
    std::vector<std::thread> threads;
    for (QString &text : seen)
        threads.emplace_back([&translator, &text] { text = translator.text("de", "hello"); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(seen, std::vector<QString>(8, "de hello"));
    EXPECT_EQ(reads, (QStringList{"en", "fr", "de"}));
}

TEST(Translation, ShippedTablesAreLoaded) {
    EXPECT_EQ(l10n::trLang("fr", "report_message_title", {{"name", "Irène"}}), "Signaler un message d'Irène");
    EXPECT_EQ(l10n::trLang("en", "report_message_title", {{"name", "Irène"}}), "Report a message from Irène");
    // The application's name is only in the French table and serves every language.
    EXPECT_EQ(l10n::trLang("it", "app_name"), "Velmora");
    EXPECT_EQ(l10n::tr(QLocale(QLocale::English), "err_network"), "Server unreachable. Check your connection.");
    EXPECT_EQ(l10n::tr(QLocale(QLocale::French), "err_network"), "Serveur injoignable. Vérifiez votre connexion.");
}

TEST(Translation, ColonFollowsTheLanguage) {
    EXPECT_EQ(l10n::colon(QLocale(QLocale::French, QLocale::Canada)), " : ");
    for (const auto language : {QLocale::English, QLocale::German, QLocale::Italian})
        EXPECT_EQ(l10n::colon(QLocale(language)), ": ");
}

}  // namespace
