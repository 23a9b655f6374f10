/*
 * Shows the application's name and version, the update row, a card of links and a footer. The page
 * rebuilds its content when the state changes, but only if a value recorded in _shown differs, and
 * it carries the one update row over from the old content to the new. Links open a settings entry,
 * a route of the enclosing root view or the external privacy page, and some of them depend on
 * being signed in.
 */
#include "screens/settings/about/about_page.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "l10n/l10n.h"
#include "platform/url_launcher.h"
#include "screens/auth/app_version_line.h"
#include "screens/help/contact_team_page.h"
#include "screens/root/root_view.h"
#include "screens/settings/about/update_row.h"
#include "screens/settings/settings_open.h"
#include "state/app_state.h"
#include "state/client_names.h"
#include "toolkit/icons.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/settings_card.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcAboutPage, "velmora.screens.settings.about.page")

namespace {

QLabel *aboutCentredText(const QString &text, TextStyle style, ColorRole color) {
    QLabel *label = plainTextLabel(text, style, color);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// The application's name and version above the cards.
QWidget *aboutHeader(const QLocale &locale) {
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(4);
    column->addWidget(new QuorinArt(104, false), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    QLabel *name = aboutCentredText(l10n::tr(locale, QStringLiteral("app_full_name")), TextStyle::titleMedium,
                                    ColorRole::onSurface);
    name->setObjectName(QStringLiteral("about-name"));
    column->addWidget(name);
    const PackageInfo running = PackageInfo::running();
    QLabel *version = aboutCentredText(
        l10n::tr(locale, QStringLiteral("about_app_version"),
                 {{QStringLiteral("v"), clientVersionText(running.version, running.build)}}),
        TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    version->setObjectName(QStringLiteral("about-version"));
    column->addWidget(version);
    return header;
}

SettingsRow *aboutLinkRow(const char *key, const QString &icon, const QString &title, const QString &subtitle,
                          std::function<void()> onTap, QWidget *trailing = nullptr) {
    SettingsRow::Options options;
    options.icon = icon;
    options.title = title;
    options.subtitle = subtitle;
    options.trailing = trailing;
    // The chevron and a trailing widget exclude each other: a row given its own trailing widget
    // shows no chevron.
    options.chevron = trailing == nullptr;
    options.onTap = std::move(onTap);
    auto *row = new SettingsRow(std::move(options));
    row->setObjectName(QString::fromLatin1(key));
    return row;
}

// Climbs from the widget through its parents to the nearest RootView. The result is null when none
// encloses it, so callers have to check.
toolkit::Router *aboutRouterOf(QWidget *context) {
    for (QWidget *widget = context; widget; widget = widget->parentWidget())
        if (auto *root = qobject_cast<RootView *>(widget))
            return &root->router();
    return nullptr;
}

} // namespace

// Appends to the base path after cutting its trailing slashes, so a path of "/app//" with language
// "de" gives "/app/privacy" with the query "lang=de", and "/" gives "/privacy". Any query or
// fragment of the base is replaced or dropped. The language is percent-encoded first, so a
// character such as "&" cannot end the value.
QUrl AboutPage::privacyAddress(const QUrl &base, const QString &language) {
    QUrl address = base;
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    address.setPath(path + QStringLiteral("/privacy"));
    address.setQuery(QStringLiteral("lang=") + QString::fromUtf8(QUrl::toPercentEncoding(language)),
                     QUrl::StrictMode);
    address.setFragment({});
    return address;
}

// The title takes the default locale because the base class is not constructed yet when its
// arguments are evaluated. The update row has to exist before refresh(), whose content() places it
// in a card.
AboutPage::AboutPage(AppState &state, QWidget *parent)
    : SettingsPage(l10n::tr(QLocale(), QStringLiteral("about")), {}, {}, parent), _state(state),
      _update(new AboutUpdateRow(state.api(), state.updates())) {
    setObjectName(QStringLiteral("about-page"));
    refresh();
    connect(&state, &AppState::changed, this, &AboutPage::refresh);
}

void AboutPage::refresh() {
    // What the page shows, so that an unrelated change draws nothing anew.
    const bool signedIn = _state.loggedIn() && !_state.clearing();
    // Acts as a fingerprint of the content. Whatever content() comes to read from the state has to
    // be added here as well, or a change of it alone will not redraw the page.
    const QStringList shown{locale().name(), QString::number(Theme::current().dark()), QString::number(signedIn),
                            QString::number(signedIn && _state.assistantAvailable()), _state.footerText()};
    if (shown == _shown)
        return;
    _shown = shown;
    // The update row stays: it checks once for each opening of the page.
    _update->setParent(nullptr);
    // The update row has no parent at this point, so removing the old card cannot delete it;
    // content() puts it into a new card.
    setChildren(content());
    // Changing a widget's parent hides it, so the row has to be shown again explicitly.
    _update->show();
}

QList<QWidget *> AboutPage::content() {
    const QLocale language = locale();
    QLabel *footer = aboutCentredText(_state.footerText(), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    footer->setObjectName(QStringLiteral("about-copyright"));
    auto *foot = new QWidget;
    auto *margins = new QVBoxLayout(foot);
    margins->setContentsMargins(24, 8, 24, 0);
    margins->addWidget(footer);
    return {aboutHeader(language), new SettingsCard({_update}), linksCard(), foot};
}

QWidget *AboutPage::linksCard() {
    const QLocale language = locale();
    const auto tr = [&language](const char *key) { return l10n::tr(language, QString::fromLatin1(key)); };
    // The same condition as in refresh(); the two must stay in step, or the rows would not follow
    // a sign-in or sign-out.
    const bool signedIn = _state.loggedIn() && !_state.clearing();
    QList<QWidget *> rows;
    rows.append(aboutLinkRow("settings-service_status", QStringLiteral("monitor_heart"), tr("svc_status"),
                             tr("svc_status_sub"),
                             [this] { openSettingsEntry(this, _state, QStringLiteral("service_status")); }));
    if (signedIn && _state.assistantAvailable())
        rows.append(aboutLinkRow("about-assistant", QStringLiteral("support_agent"), tr("assistant"), {}, [this] {
            // The push is queued, so it runs after the row's tap handler has returned and does not
            // pull the page away beneath it. The inner lambda holds only the router, guarded in
            // case it goes first.
            if (toolkit::Router *router = aboutRouterOf(this))
                QMetaObject::invokeMethod(router, [router = QPointer<toolkit::Router>(router)] {
                    if (router)
                        router->push(QStringLiteral("/assistant"));
                }, Qt::QueuedConnection);
        }));
    if (signedIn)
        rows.append(aboutLinkRow("about-contact", QStringLiteral("mail_outline"), tr("contact_support"), {}, [this] {
            runDetached(openSettings(this, new ContactTeamPage(_state)), lcAboutPage(), "contact: ");
        }));
    // Marks a link that leaves the application, in place of the chevron. The pixmap's colour is
    // fixed when it is made, so a switch between light and dark needs the rebuild that refresh()
    // does.
    auto *outside = new QLabel;
    outside->setPixmap(toolkit::icon(QStringLiteral("open_in_new"), Theme::current().color(ColorRole::onSurfaceVariant), 18)
                           .pixmap(18, 18));
    // The address is put together at the tap, with the base address and language of that moment.
    rows.append(aboutLinkRow("about-privacy", QStringLiteral("privacy_tip"), tr("about_privacy"), {}, [this] {
        openExternal(privacyAddress(QUrl(_state.api().baseUrl()), _state.locale()));
    }, outside));
    return new SettingsCard(rows);
}
