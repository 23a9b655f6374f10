/*
 * Shows a conversation's message delay in a single row and lets those with the right to do so
 * choose another. `content` reads the conversation from the state on each rebuild, names the
 * members and enables the row through `mayChange`. A tap runs `pick`, which looks the conversation
 * up again, since the state may have changed after the row was built. The new delay is sent
 * through the state and not written to the page.
 */
#include "screens/settings/conversation/ephemeral_page.h"

#include "api/conversation.h"
#include "api/detached.h"
#include "api/me.h"
#include "screens/chat/painted/system_text.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "widgets/pick_choice.h"
#include "widgets/settings_parts.h"

#include <QPointer>

namespace {

// In seconds and in the order they are offered: one hour, then 1, 7, 30 and 90 days, with 0 last.
const QList<qint64> offeredDelays{3600, 86400, 604800, 2592000, 7776000, 0};

// Gives 0 while nobody is signed in, so callers need no null check of their own.
qint64 signedInId(AppState &state) { return state.me() ? state.me()->id : 0; }

} // namespace

// The signed-in user is skipped in the loop because "you" already leads the list. A group of that
// user, Ana and Ben, where Ben has left, reads "you, Ana" in the interface language.
QString membersLine(AppState &state, const Conversation &conversation) {
    QStringList names{l10n::trLang(state.locale(), QStringLiteral("you"))};
    for (const Member &member : conversation.members)
        if (!member.leftAt && member.userId != signedInId(state))
            names.append(state.memberName(conversation.id, member.userId));
    return names.join(QStringLiteral(", "));
}

EphemeralPage::EphemeralPage(AppState &state, qint64 conversationId, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("ephemeral_messages"), {}, parent), _conversationId(conversationId) {
    setObjectName(QStringLiteral("ephemeral-page"));
    rebuild();
}

// In a one-to-one conversation both sides may change the delay. In a group, a user without a
// member entry is refused just like one with another role.
bool EphemeralPage::mayChange(const Conversation &conversation) const {
    if (!conversation.isGroup())
        return true;
    const std::optional<Member> mine = conversation.member(signedInId(state()));
    return mine && (mine->role == QLatin1String("owner") || mine->role == QLatin1String("admin"));
}

QList<QWidget *> EphemeralPage::content() {
    const auto found = state().conversations().find(_conversationId);
    if (found == state().conversations().end()) {
        setTitle({});
        return {};
    }
    setTitle(text(QStringLiteral("ephemeral_messages")));
    const Conversation &conversation = found->second;
    const bool allowed = mayChange(conversation);
    auto *row = new SettingsRow({.icon = QStringLiteral("timer"),
                                 .title = text(QStringLiteral("ephemeral_delay")),
                                 .subtitle = ephemeralLabel(QLocale(state().locale()), conversation.ephemeralSeconds),
                                 .chevron = true,
                                 .onTap = [this] { runDetached(pick(), lcSettingsPages(), "ephemeral: "); }});
    row->setObjectName(QStringLiteral("ephemeral-delay"));
    // Without the right to change it, the row stays visible so the current delay can still be
    // read, and the header text switches to the one for administrators.
    row->setEnabled(allowed);
    return {new SettingsHeader(QStringLiteral("timer"), std::nullopt, membersLine(state(), conversation),
                               text(allowed ? QStringLiteral("ephemeral_desc") : QStringLiteral("ephemeral_admins_only"))),
            new SettingsCard({row})};
}

QCoro::Task<> EphemeralPage::pick() {
    QPointer<EphemeralPage> self(this);
    const auto found = state().conversations().find(_conversationId);
    if (found == state().conversations().end())
        co_return;
    // Copied before the picker suspends this coroutine, because the conversation found here may be
    // changed or removed from the map meanwhile.
    const qint64 current = found->second.ephemeralSeconds;
    const QLocale locale(state().locale());
    const std::function<QString(const qint64 &)> keyOf = [](const qint64 &seconds) {
        return QStringLiteral("ephemeral-%1").arg(seconds);
    };
    const std::function<QString(const qint64 &)> labelOf = [locale](const qint64 &seconds) {
        return ephemeralLabel(locale, seconds);
    };
    const std::optional<qint64> chosen =
        co_await pickChoice<qint64>(this, offeredDelays, current, keyOf, labelOf, text(QStringLiteral("ephemeral_delay")));
    // Choosing the delay already set sends no request, and neither does closing the picker. `self`
    // is tested before `this` is used again.
    if (!chosen || !self || *chosen == current)
        co_return;
    runChange(this, [&app = state(), id = _conversationId, seconds = *chosen] { return app.setEphemeral(id, seconds); });
}
