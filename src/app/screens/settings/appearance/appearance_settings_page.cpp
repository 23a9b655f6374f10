/*
 * Builds the appearance page and writes each choice straight to the application or device state.
 * content() puts together the theme and accent card, the text size and language card, the switches
 * and a closing note. The controls take their starting values from the state when they are made,
 * and their callbacks hand the new value back to it, so the page keeps no copy of its own.
 */
#include "screens/settings/appearance/appearance_settings_page.h"

#include "screens/settings/appearance/accent_swatches.h"
#include "screens/settings/appearance/segmented_choice.h"
#include "screens/settings/chats/text_size_label.h"
#include "screens/settings/settings_registry.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "widgets/language_picker.h"
#include "widgets/settings_parts.h"

AppearanceSettingsPage::AppearanceSettingsPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("appearance"), {}, parent) {
    setObjectName(QStringLiteral("appearance-page"));
    // The first build waits for this constructor, because during the base class's construction a
    // virtual call would not yet reach this content().
    rebuild();
}

QList<QWidget *> AppearanceSettingsPage::content() {
    AppState &app = state();
    SettingsRow *textSize = entryRow(app, QStringLiteral("text_size"), QStringLiteral("settings-text_size"),
                                     {.subtitle = textSizeLabel(app.locale(), app.device().textScale()),
                                      .chevron = true,
                                      .onTap = [this] { openEntry(this, state(), QStringLiteral("text_size")); }});
    return {themeAndAccent(), new SettingsCard({textSize, new LanguageTile}), switches(),
            new SettingsNote(text(QStringLiteral("appearance_note")))};
}

QWidget *AppearanceSettingsPage::themeAndAccent() {
    AppState &app = state();
    // The order matters: a segment's position is cast to ThemeMode and back, so the list must
    // follow the enum's values. A new mode put in the wrong place would select a different theme
    // from the one its label names.
    const QList<SegmentedChoice::Segment> modes{{QStringLiteral("theme-system"), text(QStringLiteral("theme_system"))},
                                                {QStringLiteral("theme-light"), text(QStringLiteral("theme_light"))},
                                                {QStringLiteral("theme-dark"), text(QStringLiteral("theme_dark"))}};
    auto *segments = new SegmentedChoice(modes, int(app.themeMode()), [this](int index) {
        state().setThemeMode(ThemeMode(index));
    });
    // Used in two ways: for the name of each swatch, and for the current accent's name shown with
    // the block's title.
    const auto labelOf = [this](AccentColor accent) { return text(accentLabelKey(accent)); };
    auto *swatches = new AccentSwatches(app.accent(), labelOf, [this](AccentColor accent) { state().setAccent(accent); });
    return new SettingsCard(
        {new SettingsBlock(settingsEntry(QStringLiteral("theme")).icon, text(QStringLiteral("theme")), {}, segments),
         new SettingsBlock(settingsEntry(QStringLiteral("accent")).icon, text(QStringLiteral("accent")),
                           labelOf(app.accent()), swatches)},
        {.dividers = false});
}

QWidget *AppearanceSettingsPage::switches() {
    // The two switches store their values in different places: seasonal decor goes to the
    // application state, reduced motion to the device settings. Each must be read from the place
    // its callback writes to, or the switch would show an old value when the page is built again.
    AppState &app = state();
    SettingsRow *decor = switchRow({.icon = QStringLiteral("celebration"),
                                    .title = text(QStringLiteral("seasonal_decor")),
                                    .subtitle = text(QStringLiteral("seasonal_decor_desc"))},
                                   app.seasonalDecor(), QStringLiteral("seasonal-decor"),
                                   [this](bool on) { state().setSeasonalDecor(on); });
    SettingsRow *motion = switchRow({.icon = settingsEntry(QStringLiteral("reduce_motion")).icon,
                                     .title = text(QStringLiteral("reduce_motion")),
                                     .subtitle = text(QStringLiteral("reduce_motion_desc"))},
                                    app.device().reduceMotion(), QStringLiteral("reduce-motion"),
                                    [this](bool on) { state().device().setReduceMotion(on); });
    return new SettingsCard({decor, motion});
}
