/*
 * Pins down how a language is chosen: a stored choice comes first, then the first supported system
 * language, then English.
 */
#include "l10n/languages.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(Languages, NamesInPickerOrder) {
    QStringList codes;
    for (const auto &[code, name] : l10n::languageNames())
        codes << code;
    EXPECT_EQ(codes, QStringList({"fr", "en", "de", "it"}));
    EXPECT_EQ(l10n::languageNames().front().second, "Français");
}

TEST(Languages, SupportedLangFallsBackToEnglish) {
    EXPECT_EQ(l10n::supportedLang(QString()), "en");
    EXPECT_EQ(l10n::supportedLang(""), "en");
    EXPECT_EQ(l10n::supportedLang("es"), "en");
    // Codes are matched with their case, so "FR" counts as unknown.
    EXPECT_EQ(l10n::supportedLang("FR"), "en");
    EXPECT_EQ(l10n::supportedLang("de"), "de");
}

TEST(Languages, SpokenLangTakesTheFirstSupportedSystemLanguage) {
    // Spanish is skipped as unsupported, then Italian wins over French because it stands earlier
    // in the list.
    EXPECT_EQ(l10n::spokenLang({"es-ES", "it-IT", "fr-FR"}), std::optional<QString>("it"));
    EXPECT_EQ(l10n::spokenLang({"de_CH", "en"}), std::optional<QString>("de"));
    EXPECT_EQ(l10n::spokenLang({"es"}), std::nullopt);
    EXPECT_EQ(l10n::spokenLang({}), std::nullopt);
    EXPECT_EQ(l10n::spokenLang({"C", "not a locale"}), std::nullopt);
}

TEST(Languages, StartLanguagePrefersTheStoredChoice) {
    EXPECT_EQ(l10n::startLanguage(QString("it"), {"de-DE"}), "it");
    // An unsupported stored code still counts as a choice: "xx" gives English, and the German
    // system language is not used.
    EXPECT_EQ(l10n::startLanguage(QString("xx"), {"de-DE"}), "en");
    EXPECT_EQ(l10n::startLanguage(std::nullopt, {"es-ES", "de-DE"}), "de");
    EXPECT_EQ(l10n::startLanguage(std::nullopt, {"es-ES"}), "en");
}

TEST(Languages, DeprecatedCodesReadAsCurrentOnes) {
    // Hebrew is not among the picker's languages, so languageOf is not limited to the supported
    // ones.
    EXPECT_EQ(l10n::languageOf(QLocale("iw")), "he");
    EXPECT_EQ(l10n::languageOf(QLocale("fr_BE")), "fr");
}

}  // namespace
