#include "screens/chat/chat_encryption.h"

#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/chat/chat_facts.h"
#include "state/app_state.h"
#include "widgets/common.h"

#include <QPointer>

QCoro::Task<> showChatEncryption(QWidget *context, AppState &state, ChatFacts chat) {
    QPointer<QWidget> guard(context);
    const QLocale here = context->locale();
    const QList<Member> members = chat.conversation.activeMembers();
    InfoDialog dialog{QStringLiteral("lock"), l10n::tr(here, QStringLiteral("e2ee_conv_on")),
                      l10n::tr(here, QStringLiteral("e2ee_conv_on_desc")), l10n::tr(here, QStringLiteral("ok"))};
    // Without keys of my own the encryption screen is where to go; it is not part of the conversation.
    if (!chat.conversation.e2ee && state.e2ee().status() != E2EEStatus::ready)
        co_return;
    if (!chat.conversation.e2ee) {
        QList<qint64> ids;
        for (const Member &member : members)
            ids.append(member.userId);
        using Keys = std::map<qint64, PeerKeys>;
        const std::function<QCoro::Task<Keys>()> fetch = [&state, ids] { return state.e2ee().peers(ids, true); };
        const std::optional<Keys> keys = co_await runAction<Keys>(context, fetch);
        if (!keys || !guard)
            co_return;
        QStringList missing;
        for (const Member &member : members) {
            const auto found = keys->find(member.userId);
            if (found == keys->end() || !found->second.userKey)
                missing.append(member.displayName);
        }
        const QString next = missing.isEmpty()
                                 ? l10n::tr(here, QStringLiteral("e2ee_conv_off_next"))
                                 : l10n::tr(here, QStringLiteral("e2ee_conv_off_members"),
                                            {{QStringLiteral("names"), missing.join(QStringLiteral(", "))}});
        dialog.icon = missing.isEmpty() ? QStringLiteral("lock_outline") : QStringLiteral("lock_open");
        dialog.title = l10n::tr(here, QStringLiteral("e2ee_conv_new"));
        dialog.text = l10n::tr(here, QStringLiteral("e2ee_conv_new_desc")) + QStringLiteral("\n\n") + next;
    }
    co_await showInfoDialog(context, dialog);
}
