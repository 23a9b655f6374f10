/*
 * Builds the account page's cards from the current account record and from what the settings
 * registry says is available. content() puts them together from top to bottom, and row() turns an
 * entry's id into a tappable row that opens that entry. The plan line and the documents section
 * appear only when they have something to show, and the deletion row stands last on a tinted card.
 */
#include "screens/settings/account/account_settings_page.h"

#include "api/json_read.h"
#include "api/me.h"
#include "screens/settings/settings_registry.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/account_level.h"
#include "widgets/formatters.h"
#include "widgets/settings_colors.h"
#include "widgets/settings_parts.h"

#include <QHBoxLayout>
#include <QLabel>

using toolkit::ColorRole;

namespace {

// The plan line: the premium badge and the account's level; it does nothing on a tap.
QWidget *planLine(const Me &me) {
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(16);
    auto *badge = new QLabel;
    badge->setPixmap(toolkit::icon(QStringLiteral("workspace_premium"),
                                   toolkit::Theme::current().color(ColorRole::primary), 24)
                         .pixmap(24, 24));
    layout->addWidget(badge);
    layout->addWidget(new AccountLevel(me), 1);
    line->setObjectName(QStringLiteral("account-plan"));
    return line;
}

// When the account accepted the terms, when its record says so.
std::optional<QDateTime> termsAcceptedAt(const Me &me) {
    const Json &raw = me.raw();
    const auto found = raw.find("terms_at");
    // A missing key and a value that is not a string both count as no date, so the terms row then
    // has an empty subtitle instead of a wrong one.
    if (found == raw.end() || !found->is_string())
        return std::nullopt;
    return parseDate(QString::fromStdString(found->get<std::string>()));
}

} // namespace

AccountSettingsPage::AccountSettingsPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("account_title"), {}, parent) {
    setObjectName(QStringLiteral("account-page"));
    // content() is virtual, and a call made while the base class is being constructed would not
    // reach this class's version, so the first build is asked for here.
    rebuild();
}

// The one id does three jobs: it selects the registry entry, names the widget and is what a tap
// opens. For "email" the object name is "settings-email". A chevron or tap handler set by the
// caller is overwritten.
SettingsRow *AccountSettingsPage::row(const QString &id, SettingsRow::Options options) {
    options.chevron = true;
    options.onTap = [this, id] { openEntry(this, state(), id); };
    return entryRow(state(), id, QStringLiteral("settings-") + id, std::move(options));
}

QList<QWidget *> AccountSettingsPage::content() {
    AppState &app = state();
    // With no account loaded the page has no cards, and the code below may rely on the record
    // being there.
    if (!app.me())
        return {};
    const Me &me = *app.me();
    QList<QWidget *> first{row(QStringLiteral("email"), {.subtitle = me.email})};
    if (me.hasPlan())
        first.append(planLine(me));
    QList<QWidget *> children{new SettingsCard(first), new SettingsSection(text(QStringLiteral("your_data"))),
                              new SettingsCard({row(QStringLiteral("export"), {.subtitle = text(QStringLiteral("export_sub"))})})};

    // Collected first, so that the section heading is added only when at least one document is
    // available; otherwise a heading would stand over an empty card.
    QList<QWidget *> documents;
    if (settingsEntry(QStringLiteral("terms")).available(app)) {
        QString accepted;
        if (const auto at = termsAcceptedAt(me))
            accepted = text(QStringLiteral("terms_accepted_on"), {{QStringLiteral("date"), numericDate(at->toLocalTime())}});
        documents.append(row(QStringLiteral("terms"), {.subtitle = accepted}));
    }
    if (settingsEntry(QStringLiteral("privacy_policy")).available(app))
        documents.append(row(QStringLiteral("privacy_policy"), {}));
    if (!documents.isEmpty())
        children << new SettingsSection(text(QStringLiteral("help_documents"))) << new SettingsCard(documents);

    const toolkit::Theme &theme = toolkit::Theme::current();
    QColor tint = theme.color(ColorRole::error);
    tint.setAlphaF(0.08);
    const QColor base = settingsCardColor(theme.scheme());
    // Mixes 92 parts of the card colour with 8 of the error colour, channel by channel, which
    // gives an opaque card colour. With a card red of 1.0 and an error red of 0.5, the result is
    // 0.92 + 0.04 = 0.96.
    const QColor danger = QColor::fromRgbF(base.redF() * (1 - 0.08) + tint.redF() * 0.08,
                                           base.greenF() * (1 - 0.08) + tint.greenF() * 0.08,
                                           base.blueF() * (1 - 0.08) + tint.blueF() * 0.08);
    children << new SettingsSection(text(QStringLiteral("danger_zone")))
             << new SettingsCard({row(QStringLiteral("delete_account"), {.danger = true})}, {.color = danger});
    return children;
}
