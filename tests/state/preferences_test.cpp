/*
 * Checks the choices kept in the preferences and the rules that turn them into what is shown:
 * season, theme and accent, interface language, frequent reactions, upload limit, footer and
 * wallpaper. Tests store raw values, restart the state where these have to be read anew, and
 * compare what its getters give. Values that are missing, unknown or broken must lead to a default
 * and not to an error. The clock starts in March, outside the Christmas season, so seasonal
 * behaviour needs the clock moved first.
 */
#include "state_fixture.h"

#include "api/current_language.h"
#include "l10n/languages.h"
#include "state/device_settings.h"


namespace {

TEST(Season, ChristmasSeasonAndGreetings) {
    const auto at = [](int month, int day) { return QDateTime(QDate(2026, month, day), QTime(12, 0)); };
    // The season runs over the turn of the year, with both ends included: December 1 to January 6.
    EXPECT_TRUE(isChristmasSeason(at(12, 1)));
    EXPECT_TRUE(isChristmasSeason(at(1, 6)));
    EXPECT_FALSE(isChristmasSeason(at(1, 7)));
    EXPECT_FALSE(isChristmasSeason(at(11, 30)));

    struct Case {
        const char *text;
        QDateTime when;
        std::optional<SeasonEffect> effect;
    };
    // Capitals and repeated blanks do not matter. New Year wishes give fireworks on December 31
    // and January 1 but no longer on January 2, when a text with both wishes falls back to snow.
    // Outside the season a greeting does nothing.
    const Case cases[] = {
        {"Joyeux   NOËL à tous", at(12, 20), SeasonEffect::snow},
        {"merry xmas", at(1, 3), SeasonEffect::snow},
        {"Fröhliche Weihnachten", at(12, 24), SeasonEffect::snow},
        {"Bonne année !", at(12, 31), SeasonEffect::fireworks},
        {"felice anno nuovo", at(1, 1), SeasonEffect::fireworks},
        {"Bonne année !", at(1, 2), std::nullopt},
        {"happy new year and merry christmas", at(1, 2), SeasonEffect::snow},
        {"Joyeux Noël", at(7, 14), std::nullopt},
        {"bonjour", at(12, 25), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(greetingEffect(QString::fromUtf8(c.text), c.when), c.effect) << c.text;

    // Seasonal emoji already in the list are not repeated. The first two others stay in front and
    // the four seasonal ones follow, which makes six, so the last one given drops out.
    EXPECT_EQ(withSeasonalReactions({"🎄", "👍", "❄️", "❤️", "😂"}), QStringList({"👍", "❤️", "🎄", "🎅", "❄️", "🎁"}));
}

class Preferences_ : public StateTest {};

TEST_F(Preferences_, UnknownStoredNamesReadAsDefaults) {
    prefs->setString("theme", "sepia");
    prefs->setString("accent", "mauve");
    prefs->setString("swipe_left", "dance");
    restart();
    EXPECT_EQ(state->themeMode(), ThemeMode::system);
    EXPECT_EQ(state->accent(), AccentColor::blue);  // March: no season
    EXPECT_EQ(state->swipeLeft(), SwipeAction::forward);
    EXPECT_EQ(state->swipeRight(), SwipeAction::reply);

    prefs->setString("theme", "dark");
    prefs->setString("accent", "salmon");
    prefs->setBool("app_lock", true);
    // The settings are read again by the new state; an app lock left on means that it starts
    // locked.
    restart();
    EXPECT_EQ(state->themeMode(), ThemeMode::dark);
    EXPECT_EQ(state->accent(), AccentColor::salmon);
    EXPECT_TRUE(state->appLocked());
}

TEST_F(Preferences_, DefaultAccentFollowsTheSeason) {
    // 280 days on from March. The assertion below guards the choice of number should the starting
    // date of the clock change.
    clock.advance(std::chrono::hours(24 * 280));  // December
    ASSERT_EQ(clock.now().date().month(), 12);
    restart();
    EXPECT_TRUE(state->christmas());
    EXPECT_EQ(state->accent(), AccentColor::pine);
    // Switching the decoration off ends the season for the whole state: the default accent goes
    // back to blue, and greetings no longer set off an effect.
    state->setSeasonalDecor(false);
    EXPECT_FALSE(state->christmas());
    EXPECT_EQ(state->accent(), AccentColor::blue);

    QList<std::pair<qint64, SeasonEffect>> effects;
    QObject::connect(state.get(), &AppState::seasonEffect, state.get(),
                     [&](qint64 id, SeasonEffect effect) { effects.append({id, effect}); });
    state->_maybeEffect(3, "Joyeux Noël");
    EXPECT_TRUE(effects.isEmpty());
    state->setSeasonalDecor(true);
    state->_maybeEffect(3, "Joyeux Noël");
    EXPECT_EQ(effects, (QList<std::pair<qint64, SeasonEffect>>{{3, SeasonEffect::snow}}));

    // An accent chosen by the user does not follow the season, whichever way the decoration is
    // set.
    state->setAccent(AccentColor::red);
    state->setSeasonalDecor(false);
    EXPECT_EQ(state->accent(), AccentColor::red);
}

struct LanguageCase {
    const char *name;
    // nullopt means that the key is not stored at all, which is a case of its own: the user never
    // chose a language.
    std::optional<QString> chosen;      // stored "locale"
    std::optional<QString> recorded;    // stored "system_lang"
    QStringList system;
    QString expected;
    std::optional<QString> storedAfter;  // "locale" afterwards
};

// GoogleTest prints the parameter of a failing case through this function; without it the struct
// would appear as raw bytes.
void PrintTo(const LanguageCase &c, std::ostream *out) { *out << c.name; }

class FollowSystem : public StateTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(FollowSystem, ChoosesTheInterfaceLanguage) {
    const LanguageCase &c = GetParam();
    if (c.chosen)
        prefs->setString("locale", *c.chosen);
    if (c.recorded)
        prefs->setString("system_lang", *c.recorded);
    // The system languages and the stored values have to be set before the restart, so that the
    // new state starts with them.
    systemLocales = c.system;
    restart();
    state->followSystemLanguage();
    EXPECT_EQ(state->locale(), c.expected);
    EXPECT_EQ(currentLanguage(), c.expected);
    EXPECT_EQ(prefs->getString("locale"), c.storedAfter);
    const std::optional<QString> spoken = l10n::spokenLang(c.system);
    // The system language is recorded for the next comparison. When none of the system's languages
    // is supported, the earlier record stays: with es-ES and "fr" recorded it remains "fr".
    EXPECT_EQ(prefs->getString("system_lang"), spoken ? spoken : c.recorded);
}

// A choice holds until the system language differs from the recorded one. With "it" chosen, "fr"
// recorded and de-DE now, German wins and replaces the stored choice; with nothing recorded there
// is no change to see and "it" stays. Where the user never chose, the language is followed but not
// stored as a choice.
INSTANTIATE_TEST_SUITE_P(
    Languages, FollowSystem,
    testing::Values(
        LanguageCase{"NeverChoseFollowsSystem", std::nullopt, std::nullopt, {"de-DE"}, "de", std::nullopt},
        LanguageCase{"NothingSupportedGivesEnglish", std::nullopt, std::nullopt, {"es-ES"}, "en", std::nullopt},
        LanguageCase{"NothingSupportedKeepsTheChoice", QString("de"), QString("fr"), {"es-ES"}, "de", QString("de")},
        LanguageCase{"FirstRecordKeepsTheChoice", QString("it"), std::nullopt, {"de-DE"}, "it", QString("it")},
        LanguageCase{"SystemChangeOverridesTheChoice", QString("it"), QString("fr"), {"de-DE"}, "de", QString("de")},
        LanguageCase{"SameSystemLanguageChangesNothing", QString("it"), QString("de"), {"de-DE"}, "it",
                     QString("it")},
        LanguageCase{"SecondSupportedSystemLanguage", std::nullopt, QString("fr"), {"es-ES", "it-IT"}, "it",
                     std::nullopt}),
    [](const testing::TestParamInfo<LanguageCase> &info) { return std::string(info.param.name); });

TEST_F(Preferences_, FrequentReactionsFromUsage) {
    const QStringList defaults{"👍", "❤️", "😂", "😮", "😢", "🙏"};
    EXPECT_EQ(state->frequentReactions(), defaults);
    // A used reaction moves to the front and the defaults fill up the rest to six, so the last
    // default drops out.
    state->_countReaction("🔥");
    EXPECT_EQ(state->frequentReactions(), QStringList({"🔥", "👍", "❤️", "😂", "😮", "😢"}));
    state->_countReaction("❤️");
    state->_countReaction("❤️");
    // Two uses against one put the heart first. It is also a default, but it is listed once.
    EXPECT_EQ(state->frequentReactions().first(2), QStringList({"❤️", "🔥"}));

    // Reactions picked by hand replace the list, whatever the counts say.
    state->device().setQuickReactions(QStringList{"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(state->frequentReactions(), QStringList({"a", "b", "c", "d", "e", "f"}));
}

TEST_F(Preferences_, ReactionUsageKeepsThirtyEntries) {
    for (int i = 0; i < 30; ++i) {
        const QString emoji = QStringLiteral("e%1").arg(i);
        // Runs i + 2 times, so e0 is counted twice and e29 31 times. Each of the thirty is thus
        // ahead of a reaction used once.
        for (int n = 0; n <= i + 1; ++n)
            state->_countReaction(emoji);
    }
    state->_countReaction("new");
    const Json usage = Json::parse(prefs->getString("reaction_usage")->toStdString());
    EXPECT_EQ(usage.size(), 30u);
    EXPECT_FALSE(usage.contains("new")) << "the one with the lowest count goes";
    EXPECT_EQ(usage["e29"], 31);

    // A record that cannot be parsed counts as empty: the six defaults are shown, and the next use
    // starts a new record.
    prefs->setString("reaction_usage", "{broken");
    EXPECT_EQ(state->frequentReactions().size(), 6);
    state->_countReaction("🔥");
    EXPECT_EQ(Json::parse(prefs->getString("reaction_usage")->toStdString()), Json({{"🔥", 1}}));
}

TEST_F(Preferences_, UploadLimitAndFooter) {
    int changes = 0;
    QObject::connect(state.get(), &AppState::changed, state.get(), [&] { ++changes; });
    // A missing, zero or negative limit is ignored, and 100 is the limit already in force, so none
    // of the four may report a change.
    for (const std::optional<qint64> size : {std::optional<qint64>(), std::optional<qint64>(0), std::optional<qint64>(-5),
                                            std::optional<qint64>(100)})
        state->setMaxUpload(size);
    EXPECT_EQ(state->maxUploadBytes(), 104857600);
    EXPECT_EQ(changes, 0);
    state->setMaxUpload(25);
    // The limit is given in MiB: 25 * 1024 * 1024 = 26214400.
    EXPECT_EQ(state->maxUploadBytes(), 26214400);
    EXPECT_EQ(changes, 1);

    const QString builtIn = state->footerText();
    // Neither a blank text nor a missing one replaces the built-in footer, and neither reports a
    // change.
    state->setFooter(QStringLiteral("   "));
    state->setFooter(std::nullopt);
    EXPECT_EQ(state->footerText(), builtIn);
    state->setFooter(QStringLiteral("  © Velmora 2026 "));
    EXPECT_EQ(state->footerText(), "© Velmora 2026");
    // One change for the upload limit and one for the footer.
    EXPECT_EQ(changes, 2);
}

TEST_F(Preferences_, PhotoWallpaperThatFailedToLoadShowsNone) {
    // The choice says "photo" but no photo has been loaded, so no wallpaper is shown. Other names
    // do not depend on a picture and are shown as stored.
    state->device().setWallpaper("photo");
    EXPECT_EQ(state->shownWallpaper(), "");
    state->device().setWallpaper("dunes");
    EXPECT_EQ(state->shownWallpaper(), "dunes");
}

TEST_F(Preferences_, ChoosingALanguageTellsTheSignedInAccount) {
    signInSettled();
    // Drops the requests made while signing in, so that the single one counted below belongs to
    // the choice of language.
    service.clearRequests();
    runTask(state->setLocale("de"));
    EXPECT_EQ(prefs->getString("locale"), std::optional<QString>("de"));
    const auto patches = service.requestsTo("/api/me");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches.front().method, "PATCH");
}

}  // namespace
