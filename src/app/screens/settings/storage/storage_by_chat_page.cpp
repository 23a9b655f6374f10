/*
 * Joins two sources held by AppState: the figures give the sizes and the order of the rows, the
 * conversation with the same id gives title and avatar. content() reads both afresh on each call
 * and returns new widgets. A tap starts openChatMedia() as a detached task. With no figures at
 * all, a header with an explanation takes the place of the card.
 */
#include "screens/settings/storage/storage_by_chat_page.h"

#include "api/conversation.h"
#include "api/detached.h"
#include "api/me.h"
#include "screens/media/chat_media_screen.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/formatters.h"
#include "widgets/settings_card.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QLabel>

using toolkit::ColorRole;
using toolkit::TextStyle;

StorageByChatPage::StorageByChatPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("storage_by_chat"), {}, parent) {
    setObjectName(QStringLiteral("storage-by-chat-page"));
    // Called here and not left to the base constructor: content() is virtual, and while the base
    // is being built the call could not reach this override.
    rebuild();
}

QList<QWidget *> StorageByChatPage::content() {
    const QList<AppState::ChatStorage> chats = state().storageByChat();
    if (chats.isEmpty())
        return {new SettingsHeader(QStringLiteral("inbox"), std::nullopt, {}, text(QStringLiteral("storage_by_chat_empty"))),
                new SettingsNote(text(QStringLiteral("storage_by_chat_note")))};
    const QLocale locale(state().locale());
    const qint64 myId = state().me() ? state().me()->id : 0;
    QList<QWidget *> rows;
    for (const AppState::ChatStorage &chat : chats) {
        // Figures without a matching conversation get no row, since nothing would supply the title
        // and the avatar.
        const auto found = state().conversations().find(chat.conversationId);
        if (found == state().conversations().end())
            continue;
        const Conversation &conversation = found->second;
        const QString title = conversation.displayTitle(myId);
        AvatarSpec spec{.name = title, .radius = 20};
        if (conversation.kind == QLatin1String("group")) {
            spec.group = true;
            spec.conversationId = conversation.id;
        } else {
            for (const Member &member : conversation.members)
                if (member.userId != myId) {
                    spec.userId = member.userId;
                    break;
                }
        }
        // The subtitle covers the files alone, the figure at the end of the row messages and
        // files: with 3 files of 2 MB together and 1 MB of messages it says 3 files and 2 MB, and
        // the row ends in 3 MB.
        const QString subtitle =
            chat.count > 0 ? text(QStringLiteral("storage_chat_files"), {{QStringLiteral("count"), QString::number(chat.count)},
                                                                         {QStringLiteral("size"), formatSize(locale, chat.files)}})
                           : text(QStringLiteral("storage_chat_messages_only"));
        QLabel *size = plainTextLabel(formatSize(locale, chat.messages + chat.files), TextStyle::labelLarge, ColorRole::onSurface);
        size->setWordWrap(false);
        // Copied for the tap, which comes after the list of figures is gone.
        const qint64 id = chat.conversationId;
        auto *row = new SettingsRow({.leading = new Avatar(spec),
                                     .title = title,
                                     .subtitle = subtitle,
                                     .trailing = size,
                                     .onTap = [this, id] {
                                         runDetached(openChatMedia(this, state(), id), lcSettingsPages(), "chat media: ");
                                     }});
        row->setObjectName(QStringLiteral("storage-chat-") + QString::number(id));
        rows.append(row);
    }
    return {new SettingsCard(rows), new SettingsNote(text(QStringLiteral("storage_by_chat_note")))};
}
