/*
 * Runs the dialog about a conversation's encryption as one coroutine. An encrypted conversation
 * goes straight to the dialog, with a verify action when it has a peer. An unencrypted one leads
 * to the encryption screen while my own keys are not ready; otherwise it fetches the members' keys
 * first, and the text names those who have none. After the dialog closes, a chosen verify action
 * continues to the contact's verification page.
 */
#include "screens/chat/chat_encryption.h"

#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/chat/chat_facts.h"
#include "screens/encryption/contact_verification_page.h"
#include "screens/encryption/e2ee_screen.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/common.h"

#include <QPointer>

using toolkit::ColorRole;
using toolkit::Theme;

QCoro::Task<> showChatEncryption(QWidget *context, AppState &state, ChatFacts chat) {
    // The widget may be destroyed while the coroutine is suspended; this pointer then reads null
    // and is tested before later steps use the context.
    QPointer<QWidget> guard(context);
    const QLocale here = context->locale();
    const QList<Member> members = chat.conversation.activeMembers();
    // Without keys of my own the encryption page is where to go.
    if (!chat.conversation.e2ee && state.e2ee().status() != E2EEStatus::ready) {
        co_await openE2EEScreen(context, state);
        co_return;
    }
    const Theme &theme = Theme::current();
    InfoDialog dialog{QStringLiteral("lock"), l10n::tr(here, QStringLiteral("e2ee_conv_on")),
                      l10n::tr(here, QStringLiteral("e2ee_conv_on_desc")), l10n::tr(here, QStringLiteral("ok")), {},
                      e2eeGreen(theme)};
    if (chat.conversation.e2ee) {
        if (chat.peer)
            dialog.action = l10n::tr(here, QStringLiteral("e2ee_verify_action"));
    } else {
        QList<qint64> ids;
        for (const Member &member : members)
            ids.append(member.userId);
        using Keys = std::map<qint64, PeerKeys>;
        const std::function<QCoro::Task<Keys>()> fetch = [&state, ids] { return state.e2ee().peers(ids, true); };
        const std::optional<Keys> keys = co_await runAction<Keys>(context, fetch);
        // No keys means no dialog: without the fetched map there would be no telling whose keys
        // are missing.
        if (!keys || !guard)
            co_return;
        QStringList missing;
        for (const Member &member : members) {
            // A member counts as missing both without an entry and with an entry that has no user
            // key. With members 3, 7 and 9, a full entry for 3 and a keyless one for 7, the names
            // of 7 and 9 are joined.
            const auto found = keys->find(member.userId);
            if (found == keys->end() || !found->second.userKey)
                missing.append(member.displayName);
        }
        const QString next = missing.isEmpty()
                                 ? l10n::tr(here, QStringLiteral("e2ee_conv_off_next"))
                                 : l10n::tr(here, QStringLiteral("e2ee_conv_off_members"),
                                            {{QStringLiteral("names"), missing.join(QStringLiteral(", "))}});
        dialog.icon = missing.isEmpty() ? QStringLiteral("lock_outline") : QStringLiteral("lock_open");
        dialog.iconColor = theme.color(missing.isEmpty() ? ColorRole::onSurfaceVariant : ColorRole::error);
        dialog.title = l10n::tr(here, QStringLiteral("e2ee_conv_new"));
        dialog.text = l10n::tr(here, QStringLiteral("e2ee_conv_new_desc")) + QStringLiteral("\n\n") + next;
    }
    const bool verify = co_await askInfoDialog(context, dialog);
    // The peer test comes before its fields are read, since a group has none.
    if (verify && chat.peer && guard)
        co_await openContactVerification(context, state, chat.peer->userId, chat.peer->displayName);
}
