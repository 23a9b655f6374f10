/*
 * Shows two audiences, each in a row whose tap opens the sheet of pickAudience(). The subtitles
 * are read from the state whenever content() runs, so a saved choice shows at the next redraw.
 */
#include "screens/settings/privacy/presence_page.h"

#include "api/detached.h"
#include "screens/settings/privacy/audience.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "widgets/settings_parts.h"

PresencePage::PresencePage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("privacy_presence"), {}, parent) {
    setObjectName(QStringLiteral("presence-page"));
    rebuild();
}

QList<QWidget *> PresencePage::content() {
    // The rows dereference privacy(), so this check must stay ahead of them.
    if (!state().privacy())
        return {};
    const auto row = [this](const char *icon, const char *titleKey, const char *key) {
        // The tap runs after this lambda has returned, so it captures its own strings. The row's
        // title key also serves as the heading of the sheet.
        const QString privacyKey = QString::fromLatin1(key);
        const QString title = QString::fromLatin1(titleKey);
        auto *made = new SettingsRow(
            {.icon = QString::fromLatin1(icon),
             .title = text(title),
             .subtitle = audienceLabel(state().locale(), *state().privacy(), privacyKey),
             .chevron = true,
             .onTap = [this, privacyKey, title] {
                 runDetached(pickAudience(this, state(), privacyKey, title), lcSettingsPages(), "presence: ");
             }});
        made->setObjectName(QStringLiteral("presence-") + privacyKey);
        return made;
    };
    return {new SettingsCard({row("schedule", "privacy_last_seen", "last_seen"),
                              row("circle", "privacy_online", "online")}),
            new SettingsNote(text(QStringLiteral("privacy_presence_note")))};
}
