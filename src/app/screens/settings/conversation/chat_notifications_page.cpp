/*
 * Builds the mute switch of one conversation and carries out what the user picks. Content is drawn
 * from the state, so a change goes out through `AppState::setMute` and comes back as a rebuild
 * when the state reports it. Switching on first asks for a duration in `mute`, while switching off
 * sends its request at once.
 */
#include "screens/settings/conversation/chat_notifications_page.h"

#include "api/detached.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "widgets/settings_parts.h"

#include <QPointer>

ChatNotificationsPage::ChatNotificationsPage(AppState &state, qint64 conversationId, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("notifications"), {}, parent), _conversationId(conversationId) {
    setObjectName(QStringLiteral("chat-notifications-page"));
    rebuild();
}

// Gives an empty text when no mute end is stored. With an end of 5 March, 14:30 local time, the
// time part reads "Mar 5 14:30" in English, "5. Mär 14:30" in German and day first without a dot
// elsewhere.
QString ChatNotificationsPage::mutedSubtitle() const {
    const auto until = state().mutedUntil().find(_conversationId);
    if (until == state().mutedUntil().end())
        return {};
    // An end in year 9999 or later stands for a mute without end, so it gets its own text instead
    // of a date.
    if (until->second.date().year() >= 9999)
        return text(QStringLiteral("mute_always"));
    const QLocale locale(state().locale());
    const QDateTime local = until->second.toLocalTime();
    // The abbreviated month and the day, in the language's own order.
    const QString language = state().locale();
    const QString pattern = language == QLatin1String("en")   ? QStringLiteral("MMM d")
                            : language == QLatin1String("de") ? QStringLiteral("d. MMM")
                                                              : QStringLiteral("d MMM");
    const QString day = locale.toString(local.date(), pattern);
    const QString when = day + QLatin1Char(' ') + local.time().toString(QStringLiteral("HH:mm"));
    return text(QStringLiteral("muted_until"), {{QStringLiteral("when"), when}});
}

QList<QWidget *> ChatNotificationsPage::content() {
    if (!state().conversations().contains(_conversationId)) {
        setTitle({});
        return {};
    }
    setTitle(text(QStringLiteral("notifications")));
    const bool muted = state().isMuted(_conversationId);
    SettingsRow::Options options{.icon = muted ? QStringLiteral("notifications_off") : QStringLiteral("notifications_none"),
                                 .title = text(QStringLiteral("mute_notifications")),
                                 .subtitle = muted ? mutedSubtitle() : QString()};
    SettingsRow *toggle = switchRow(options, muted, QStringLiteral("chat-mute"), [this](bool on) {
        if (on) {
            runDetached(mute(), lcSettingsPages(), "mute: ");
            return;
        }
        // Zero seconds is how a mute is lifted. The action captures the state and the id, not the
        // page.
        runChange(this, [&app = state(), id = _conversationId] { return app.setMute(id, 0); });
    });
    return {new SettingsSection(text(QStringLiteral("notif_messages"))), new SettingsCard({toggle}),
            new SettingsNote(text(QStringLiteral("notif_sound_android_only")))};
}

QCoro::Task<> ChatNotificationsPage::mute() {
    // The page can be destroyed while the duration picker is open, so `self` is checked before any
    // member is touched again. A dismissed picker changes nothing.
    QPointer<ChatNotificationsPage> self(this);
    const std::optional<qint64> seconds = co_await pickMuteDuration(this);
    if (!seconds || !self)
        co_return;
    runChange(this, [&app = state(), id = _conversationId, s = *seconds] { return app.setMute(id, s); });
}
