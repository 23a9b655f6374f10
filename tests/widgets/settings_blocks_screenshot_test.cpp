/*
 * Builds one settings page out of the building blocks and checks its layout in each combination of
 * four languages, two brightnesses and two widths, which makes 16 images. samplePage() takes its
 * texts from the locale it is given, while the colours come from the current theme, which is
 * shared by the whole process. The theme is therefore set before the pages are built and put back
 * to the default at the end.
 */
#include "l10n/l10n.h"
#include "layout_check.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/settings_card.h"
#include "widgets/settings_page.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"
#include "widgets/switch_row.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// A page made of every building block, in one language.
SettingsPage *samplePage(const QLocale &locale) {
    const auto tr = [&](const char *key) { return l10n::tr(locale, QString::fromLatin1(key)); };
    auto *toggle = new KitSwitch;
    toggle->setAccessibleName(tr("app_lock"));
    toggle->setChecked(true);
    // The rows differ in what they combine: a tappable one with subtitle and chevron, one holding
    // a switch and no tap handler, a selected one, and one marked as dangerous.
    const QList<QWidget *> rows{
        new SettingsRow({.icon = QStringLiteral("schedule"), .title = tr("privacy_presence"),
                         .subtitle = tr("app_lock_off_sub"), .chevron = true, .onTap = [] {}}),
        new SettingsRow({.icon = QStringLiteral("done_all"), .title = tr("privacy_receipts"), .trailing = toggle}),
        new SettingsRow({.icon = QStringLiteral("block"), .title = tr("blocked_users"), .chevron = true,
                         .selected = true, .onTap = [] {}}),
        new SettingsRow({.icon = QStringLiteral("delete"), .title = tr("delete_account"), .danger = true,
                         .onTap = [] {}}),
    };
    auto *slider = new QWidget;
    // A bare QWidget has no size hint of its own, so without a fixed height the block would have
    // nothing definite to lay out.
    slider->setFixedHeight(24);
    auto *button = new KitButton(tr("export"), KitButton::Style::filled);
    button->setObjectName(QStringLiteral("sample-button"));
    return new SettingsPage(tr("settings_group_privacy"),
                            {new SettingsHeader(QStringLiteral("shield"), std::nullopt, tr("security_check"),
                                                tr("app_lock_intro")),
                             new SettingsIntro(tr("blocked_intro"), QStringLiteral("info")),
                             new SettingsSection(tr("settings_group_account")), new SettingsCard(rows),
                             new SettingsNote(tr("app_lock_this_device")),
                             new SettingsCard({new SettingsBlock(QStringLiteral("format_size"), tr("app_lock_delay"),
                                                                 tr("app_lock_after_300"), slider)}),
                             new SettingsButton(button)});
}

} // namespace

// The blocks on one page in the four languages, light and dark, narrow and
// wide, saved under "screenshots/" for a look; the layout check passes on each.
TEST(SettingsBlocksScreenshots, EveryLanguageBrightnessAndWidth) {
    QDir().mkpath(QStringLiteral("screenshots"));
    for (const char *language : {"en", "de", "fr", "it"}) {
        for (const bool dark : {false, true}) {
            // Set before the page is made, so that colours read during construction and those read
            // while painting come from the same scheme.
            toolkit::Theme::setCurrent(toolkit::Theme(
                toolkit::ColorScheme::fromSeed(0xFF3B6FD4, dark, toolkit::SchemeVariant::TonalSpot), false));
            for (const int width : {360, 1000}) {
                // Each page is destroyed at the end of its round, before the theme changes, so no
                // page lives through a switch of colours.
                std::unique_ptr<SettingsPage> page(samplePage(QLocale(QString::fromLatin1(language))));
                // The height is the same for both widths, so longer texts that wrap at 360 pixels
                // have to fit into it as well.
                page->resize(width, 1100);
                page->show();
                QCoreApplication::processEvents();
                // The first arg() call fills %1 and %2 together and the second fills %3, giving
                // for example "settings_blocks_de_dark_360.png".
                const QString name = QStringLiteral("screenshots/settings_blocks_%1_%2_%3.png")
                                         .arg(QString::fromLatin1(language), dark ? QStringLiteral("dark")
                                                                                  : QStringLiteral("light"))
                                         .arg(width);
                // EXPECT rather than ASSERT lets the other combinations run after a failure, and
                // the name in the message tells which one failed.
                EXPECT_TRUE(cleanLayout(page.get(), name)) << name.toStdString();
            }
        }
    }
    // Later tests in the same process would otherwise run with the last dark scheme of the loop.
    toolkit::Theme::setCurrent(toolkit::Theme());
}
