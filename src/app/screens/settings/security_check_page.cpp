/*
 * Shows the security score, a row for each protection and the app lock, and redraws only when one
 * of these differs. refresh() runs once at construction and then on each state change; it collects
 * the values on display into a list of strings, compares that with the last one and, if they
 * differ, replaces the children with those from content(). The two methods read the state
 * separately, so a new value drawn in content() must also be added to the list in refresh(), or
 * its changes will not appear.
 */
#include "screens/settings/security_check_page.h"

#include "l10n/l10n.h"
#include "screens/settings/security_check.h"
#include "screens/settings/security_ring.h"
#include "screens/settings/settings_open.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/settings_card.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// The weight is set on a copy of the label's font, so the size and family of the text style stay.
QLabel *centredText(const QString &text, TextStyle style, ColorRole color, bool semiBold = false) {
    QLabel *label = plainTextLabel(text, style, color);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    if (semiBold) {
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
    }
    return label;
}

// The ring and the two lines under it.
QWidget *scoreHeader(const QLocale &locale, const QList<SecurityItem> &items) {
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(8);
    column->addWidget(new SecurityRing(items, 96), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    // The total is the length of the list, not a fixed four: three ok items out of three listed
    // give n = 3 and total = 3.
    const l10n::Params count{{QStringLiteral("n"), QString::number(securityScore(items))},
                             {QStringLiteral("total"), QString::number(items.size())}};
    column->addWidget(centredText(l10n::tr(locale, QStringLiteral("security_check_count"), count),
                                  TextStyle::titleMedium, ColorRole::onSurface, true));
    column->addWidget(centredText(l10n::tr(locale, QStringLiteral("security_check_intro")), TextStyle::bodyMedium,
                                  ColorRole::onSurfaceVariant));
    return header;
}

// The id becomes the tail of the object name, so "passkeys" gives "check-passkeys".
SettingsRow *checkRow(const QString &id, const QString &icon, const QColor &color, const QString &title,
                      const QString &subtitle, std::function<void()> onTap) {
    SettingsRow::Options options;
    options.icon = icon;
    options.iconColor = color;
    options.title = title;
    options.subtitle = subtitle;
    options.chevron = true;
    options.onTap = std::move(onTap);
    auto *row = new SettingsRow(std::move(options));
    row->setObjectName(QStringLiteral("check-") + id);
    return row;
}

} // namespace

// The title uses the default QLocale because the widget's own locale() cannot be asked before the
// base is built. It is set once, while the texts built in content() follow locale() at each
// redraw.
SecurityCheckPage::SecurityCheckPage(AppState &state, QWidget *parent)
    : SettingsPage(l10n::tr(QLocale(), QStringLiteral("security_check")), {}, {}, parent), _state(state) {
    setObjectName(QStringLiteral("security-check-page"));
    refresh();
    connect(&state, &AppState::changed, this, &SecurityCheckPage::refresh);
}

// Runs on every change of the state, so the comparison comes before any widget is made. _shown
// starts empty and the new list has at least four strings, so the first call always draws.
void SecurityCheckPage::refresh() {
    const QList<SecurityItem> items = securityItems(locale(), _state);
    // What the page shows, so that an unrelated change draws nothing anew.
    QStringList shown{locale().name(), QString::number(Theme::current().dark()), QString::number(_state.appLock()),
                      QString::number(_state.appLockDelay())};
    // ok and weak are compared along with the texts because they decide the icon and the colour of
    // a row and of the ring.
    for (const SecurityItem &item : items)
        shown << item.id << item.name << item.detail << QString::number(item.ok) << QString::number(item.weak);
    if (shown == _shown)
        return;
    _shown = shown;
    setChildren(content());
}

QList<QWidget *> SecurityCheckPage::content() {
    const QLocale language = locale();
    const Theme &theme = Theme::current();
    const QList<SecurityItem> items = securityItems(language, _state);
    // Gives each row a handler with its own copy of the id, as the loop's item does not outlive
    // content().
    const auto opener = [this](const QString &id) {
        return [this, id] { openSettingsEntry(this, _state, id); };
    };

    QList<QWidget *> rows;
    for (const SecurityItem &item : items) {
        // A row is coloured as a list of one, so it shows its own state and not that of the whole.
        // Two-factor wholly off gives the error colour, while e-mail codes or a missing secret
        // code give amber, even if the ring above is in the error colour.
        const QColor color = item.ok ? e2eeGreen(theme) : securityColor(theme, {item});
        rows.append(checkRow(item.id, item.ok ? QStringLiteral("check_circle") : QStringLiteral("error_outline"),
                             color, item.name, item.detail, opener(item.id)));
    }

    const bool locked = _state.appLock();
    // The delay is part of the message key: a value of 5 looks up "app_lock_after_5", so each
    // delay that can be set needs its own message.
    const QString delay =
        l10n::tr(language, QStringLiteral("app_lock_after_") + QString::number(_state.appLockDelay()));
    const QString lockState = locked ? l10n::tr(language, QStringLiteral("app_lock_on_sub"), {{QStringLiteral("delay"), delay}})
                                     : l10n::tr(language, QStringLiteral("app_lock_off_sub"));
    // Built apart from the items, so it changes neither score nor ring. When off it takes a
    // neutral colour and a plain lock in place of the warning icon, since it is optional.
    SettingsRow *appLock =
        checkRow(QStringLiteral("app_lock"), locked ? QStringLiteral("check_circle") : QStringLiteral("lock_outline"),
                 locked ? e2eeGreen(theme) : theme.color(ColorRole::onSurfaceVariant),
                 l10n::tr(language, QStringLiteral("app_lock")), lockState, opener(QStringLiteral("app_lock")));

    return {scoreHeader(language, items), new SettingsCard(rows),
            new SettingsSection(l10n::tr(language, QStringLiteral("security_check_device_optional"))),
            new SettingsCard({appLock})};
}
