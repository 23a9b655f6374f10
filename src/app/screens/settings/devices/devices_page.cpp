/*
 * Lists the account's sessions and ends them on request. The page first draws a progress bar, then
 * `_load` fills `_sessions` and rebuilds, and `content` makes one row per session from that stored
 * list. A row's button goes straight to `_revoke`, while a tap on the row opens the details of
 * `_info`, which can end in `_revoke` too. Ending sessions is followed by another `_load`, so the
 * rows come from a fresh answer and are not edited in place. State changes also redraw the page,
 * but from the list already held.
 */
#include "screens/settings/devices/devices_page.h"

#include "api/detached.h"
#include "api/json.h"
#include "screens/settings/settings_registry.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "state/client_names.h"
#include "toolkit/accessibility.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/formatters.h"
#include "widgets/settings_parts.h"
#include "widgets/text_label.h"

#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

namespace {

// Compared in lower case, so "Android" and "android" give the same icon. Any other platform, the
// empty one included, falls back to the computer.
QString platformIcon(const QString &platform) {
    const QString lower = platform.toLower();
    if (lower == QLatin1String("web"))
        return QStringLiteral("language");
    if (lower == QLatin1String("android"))
        return QStringLiteral("phone_android");
    if (lower == QLatin1String("ios"))
        return QStringLiteral("phone_iphone");
    return QStringLiteral("computer");
}

// The device's name stands in for a browser's label as well as for itself.
QString systemText(const SessionInfo &session) {
    return deviceDetail(session.deviceName, session.deviceName, session.deviceModel, session.deviceOs,
                        session.platform);
}

// A label small and muted above its value.
QWidget *infoPair(const QString &label, const QString &value) {
    auto *pair = new QWidget;
    auto *layout = new QVBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(plainTextLabel(label, TextStyle::bodySmall, ColorRole::onSurfaceVariant));
    layout->addWidget(plainTextLabel(value, TextStyle::bodyLarge, ColorRole::onSurface));
    return pair;
}

} // namespace

DevicesPage::DevicesPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("devices"), {}, parent) {
    setObjectName(QStringLiteral("devices-page"));
    // `_sessions` is still unset here, so this first build shows the progress bar. The load is
    // queued behind it with a zero timer tied to the page, and does not run if the page is gone by
    // then.
    rebuild();
    // After the first frame.
    QTimer::singleShot(0, this, [this] { runDetached(_load(), lcSettingsPages(), "sessions: "); });
}

// The suffix marks the session this app runs in. Row, details heading and the button's accessible
// description share this text, so a session is named alike in all three.
QString DevicesPage::title(const QString &language, const SessionInfo &session) {
    QString title = deviceTitle(session.deviceName, session.deviceName, session.deviceModel, session.platform);
    if (session.current)
        title += QStringLiteral(" — ") + l10n::trLang(language, QStringLiteral("this_device"));
    return title;
}

// Callers in this page leave the text out when `clientVersion` is empty; a build number alone does
// not bring it up.
QString DevicesPage::appText(const SessionInfo &session) {
    return QStringLiteral("Velmora ") + clientVersionText(session.clientVersion, session.clientBuild);
}

// Builds up to three lines: system and app joined by a dot, the last activity, and the place. The
// time is passed in rather than read here, so the result depends on the arguments alone.
QString DevicesPage::details(const QString &language, const SessionInfo &session, const QDateTime &now) {
    QStringList first;
    if (!session.deviceOs.isEmpty())
        first.append(systemText(session));
    if (!session.clientVersion.isEmpty())
        first.append(appText(session));
    QStringList lines;
    if (!first.isEmpty())
        lines.append(first.join(QStringLiteral(" · ")));
    // Added without a condition, so even a session that reports neither system, app nor place has
    // one line.
    lines.append(l10n::trLang(language, QStringLiteral("last_active"),
                              {{QStringLiteral("when"), formatRelative(QLocale(language), session.lastUsedAt, now)}}));
    const QString place = session.location(language);
    if (!place.isEmpty())
        lines.append(place);
    return lines.join(QLatin1Char('\n'));
}

QWidget *DevicesPage::sessionRow(const SessionInfo &session) {
    const QString language = state().locale();
    QWidget *trailing = nullptr;
    // The current session gets no button, leaving `trailing` null; this page offers no way to end
    // the session it runs in.
    if (!session.current) {
        auto *disconnect = new KitButton(text(QStringLiteral("disconnect")), KitButton::Style::text);
        disconnect->setObjectName(QStringLiteral("session-disconnect-") + QString::number(session.id));
        // The visible label is the same on all these buttons, so the description tells a screen
        // reader which session each one ends.
        disconnect->setAccessibleDescription(title(language, session));
        // The click handler keeps only the id, because `session` refers into a list that the next
        // load replaces.
        const qint64 id = session.id;
        connect(disconnect, &QAbstractButton::clicked, this,
                [this, id] { runDetached(_revoke(id), lcSettingsPages(), "session sign-out: "); });
        trailing = disconnect;
    }
    auto *row = new SettingsRow({.icon = platformIcon(session.platform),
                                 .title = title(language, session),
                                 .subtitle = details(language, session, state().clock().now()),
                                 .trailing = trailing,
                                 .onTap = [this, session] {
                                     runDetached(_info(session), lcSettingsPages(), "session details: ");
                                 }});
    row->setObjectName(QStringLiteral("session-") + QString::number(session.id));
    return row;
}

QList<QWidget *> DevicesPage::content() {
    QList<QWidget *> children{
        new SettingsHeader(QStringLiteral("devices"), std::nullopt, {}, text(QStringLiteral("devices_intro")))};
    // Unset means that no load has succeeded yet, which differs from a loaded but empty list: that
    // one goes on to an empty card.
    if (!_sessions) {
        auto *progress = new QProgressBar;
        // Equal minimum and maximum make Qt show a busy indicator rather than a percentage. With
        // the text turned off, the accessible name is what announces the loading.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setAccessibleName(text(QStringLiteral("loading")));
        children.append(progress);
        return children;
    }
    QList<QWidget *> rows;
    // Both flags are gathered while the rows are built: `placed` is set once any session has a
    // place to show and brings in the country note, `others` once any session is not the current
    // one and brings in the sign-out row. With only this device signed in and no place known, the
    // page ends after the card.
    bool placed = false;
    bool others = false;
    for (const SessionInfo &session : *_sessions) {
        rows.append(sessionRow(session));
        placed = placed || !session.location(state().locale()).isEmpty();
        others = others || !session.current;
    }
    children.append(new SettingsCard(rows));
    if (placed)
        children.append(new SettingsNote(text(QStringLiteral("devices_country_note"))));
    if (others) {
        auto *signOut = new SettingsRow({.icon = settingsEntry(QStringLiteral("sign_out_others")).icon,
                                         .title = text(QStringLiteral("sign_out_others")),
                                         .danger = true,
                                         .chevron = true,
                                         .onTap = [this] {
                                             runDetached(_signOutOthers(), lcSettingsPages(), "sign-out of others: ");
                                         }});
        signOut->setObjectName(QStringLiteral("sign-out-others"));
        children.append(new SettingsCard({signOut}));
        children.append(new SettingsNote(text(QStringLiteral("sign_out_others_note"))));
    }
    return children;
}

QCoro::Task<> DevicesPage::_load() {
    QPointer<DevicesPage> self(this);
    // The state is taken by pointer up front, so the action does not reach through the page, which
    // may be gone while the request runs.
    AppState *app = &state();
    const std::function<QCoro::Task<QList<SessionInfo>>()> load = [app] { return app->listSessions(); };
    const std::optional<QList<SessionInfo>> sessions = co_await runAction(this, load);
    // A load without a result leaves things as they were: the earlier rows stay, or the progress
    // bar if there were none.
    if (!self || !sessions)
        co_return;
    _sessions = *sessions;
    rebuild();
}

QCoro::Task<> DevicesPage::_revoke(qint64 sessionId) {
    QPointer<DevicesPage> self(this);
    AppState *app = &state();
    // This lambda is itself a coroutine and reads its captures from the closure object, so that
    // object must outlive the request. Holding it in a local of this coroutine's frame keeps it
    // alive until `runAction` is done.
    const std::function<QCoro::Task<>()> revoke = [app, sessionId]() -> QCoro::Task<> {
        co_await app->revokeSession(sessionId);
    };
    co_await runAction(this, revoke);
    // The outcome of the action is not looked at: once `runAction` returns, the list is loaded
    // again, and a session that was not ended shows up again with its button.
    if (self)
        co_await _load();
}

// Runs in a fixed order: confirm, revoke, report the count, reload. Each wait is followed by a
// check of `self`, since the page can close during the dialog as well as during the request.
QCoro::Task<> DevicesPage::_signOutOthers() {
    QPointer<DevicesPage> self(this);
    const QString question = text(QStringLiteral("sign_out_others_confirm"));
    const QString label = text(QStringLiteral("disconnect"));
    const bool confirmed = co_await confirmDialog(this, question, label, true);
    if (!confirmed || !self)
        co_return;
    AppState *app = &state();
    const std::function<QCoro::Task<qint64>()> revoke = [app] { return app->revokeOtherSessions(); };
    const std::optional<qint64> ended = co_await runAction(this, revoke);
    // Only a missing result stops here. A count of 0 is still a result, so it is reported and the
    // list reloaded.
    if (!ended || !self)
        co_return;
    showMessage(this, text(QStringLiteral("sign_out_others_done"), {{QStringLiteral("count"), QString::number(*ended)}}));
    co_await _load();
}

// The session is taken by value because the coroutine waits on a dialog; a rebuild in that time
// destroys the row and the copy in its tap handler.
QCoro::Task<> DevicesPage::_info(SessionInfo session) {
    auto *host = toolkit::OverlayHost::of(this);
    // Without an overlay host there is nowhere to show the dialog, so the tap does nothing. The
    // check comes before any widget is made, which leaves nothing to delete.
    if (!host)
        co_return;
    QPointer<DevicesPage> self(this);
    const QString language = state().locale();
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel *heading = plainTextLabel(title(language, session), TextStyle::titleLarge, ColorRole::onSurface);
    toolkit::setAccessibleRole(heading, QAccessible::Heading);
    layout->addWidget(heading);
    if (!session.deviceOs.isEmpty())
        layout->addWidget(infoPair(text(QStringLiteral("device_info_system")), systemText(session)));
    if (!session.clientVersion.isEmpty())
        layout->addWidget(infoPair(text(QStringLiteral("device_info_app")), appText(session)));
    const QString place = session.location(language);
    if (!place.isEmpty())
        layout->addWidget(infoPair(text(QStringLiteral("device_info_place")), place));
    // The current session is described as active now instead of by its last use. Other sessions
    // are measured against the state's clock, as in the rows.
    const QString last = session.current ? text(QStringLiteral("device_info_now"))
                                         : formatRelative(QLocale(language), session.lastUsedAt, state().clock().now());
    layout->addWidget(infoPair(text(QStringLiteral("device_info_last")), last));
    // The sign-in time is optional and is left out when unknown. It is turned into local time
    // before the date is split off, because the day can differ: 23:30 UTC is already the next day
    // at UTC+1.
    if (session.createdAt) {
        const QLocale locale(language);
        const QDateTime local = session.createdAt->toLocalTime();
        const QString signedIn = locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QLatin1Char(' ') +
                                 local.time().toString(QStringLiteral("HH:mm"));
        layout->addWidget(infoPair(text(QStringLiteral("device_info_signed_in")), signedIn));
    }
    if (!place.isEmpty())
        layout->addWidget(plainTextLabel(text(QStringLiteral("device_info_place_note")), TextStyle::bodySmall,
                                         ColorRole::onSurfaceVariant));
    QList<QWidget *> buttons;
    if (!session.current) {
        auto *disconnect = new KitButton(text(QStringLiteral("disconnect")), KitButton::Style::text);
        disconnect->setObjectName(QStringLiteral("device-info-disconnect"));
        disconnect->setAccent(toolkit::Theme::current().color(ColorRole::error));
        // The button only closes the dialog with true; the revoking is done below, after the wait,
        // where `self` can be checked. The button is also the connection's context, so the handler
        // goes with it.
        connect(disconnect, &QAbstractButton::clicked, disconnect,
                [disconnect] { toolkit::OverlayHost::finish(disconnect, true); });
        buttons.append(disconnect);
    }
    auto *close = new KitButton(text(QStringLiteral("close")), KitButton::Style::text);
    close->setObjectName(QStringLiteral("device-info-close"));
    connect(close, &QAbstractButton::clicked, close, [close] { toolkit::OverlayHost::finish(close, false); });
    buttons.append(close);
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::dialog, {}, this};
    const std::optional<QVariant> answer = co_await host->show(dialogContent(body, buttons), options);
    // Three outcomes are possible: no answer when the dialog is dismissed, false from the close
    // button and true from disconnect. Only the last one ends the session.
    if (answer && answer->toBool() && self)
        co_await _revoke(session.id);
}
