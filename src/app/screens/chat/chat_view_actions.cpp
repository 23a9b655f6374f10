// The conversation screen's operations on one message: its action sheets, replies and edits, forwarding,
// reactions from the picker and the swipe dispatch.
#include "screens/chat/chat_view.h"

#include "api/detached.h"
#include "l10n/languages.h"
#include "screens/chat/composer.h"
#include "screens/chat/message_sheet.h"
#include "screens/home/chat_text.h"
#include "screens/messages/message_actions.h"
#include "screens/messages/message_info_page.h"
#include "screens/report/report_page.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "toolkit/router.h"
#include "toolkit/snack_bar_host.h"
#include "widgets/common.h"
#include "widgets/pick_emoji.h"

#include <QClipboard>
#include <QGuiApplication>

#include <chrono>

using namespace std::chrono_literals;

// The id is looked up at the moment of the call, and one the state does not find does nothing. The
// local optional ends with this function while the detached coroutine may still be waiting, so the
// operations take their Message by value and keep a copy in the coroutine frame.
void ChatView::withMessage(qint64 messageId, QCoro::Task<> (ChatView::*operation)(Message)) {
    if (const std::optional<Message> message = _state.findMessage(_conversationId, messageId))
        runDetached((this->*operation)(*message), lcState(), "message: ");
}

void ChatView::copyText(const QString &text) {
    QGuiApplication::clipboard()->setText(text);
    if (toolkit::SnackBarHost *snacks = toolkit::SnackBarHost::of(this))
        snacks->show({trIn(this, QStringLiteral("copied")), 4s, {}});
}

// _composer is null while the conversation's parts are not built; the call then does nothing.
void ChatView::startReply(const Message &message) {
    if (_composer)
        _composer->startReply(message);
}

void ChatView::startEdit(const Message &message) {
    if (_composer)
        _composer->startEdit(message);
}

QCoro::Task<> ChatView::pickReaction(Message message) {
    // The picker can stay open longer than the screen lives. The guarded pointer turns null with
    // the screen and has to be tested before _state is read, since that goes through this.
    QPointer<ChatView> self(this);
    const std::optional<QString> emoji = co_await pickEmoji(this);
    if (!emoji || !self)
        co_return;
    AppState &state = _state;
    const QString chosen = *emoji;
    // The closure holds the state and copies of the message and emoji, not this. As a local it
    // lives in the coroutine frame until the await below has ended.
    const std::function<QCoro::Task<>()> toggle = [&state, message, chosen] { return state.toggleReaction(message, chosen); };
    co_await runAction(this, toggle);
}

QCoro::Task<> ChatView::forward(Message message) {
    QPointer<ChatView> self(this);
    const QList<qint64> ids = co_await forwardMessage(this, _state, message);
    // Exactly one id opens that conversation, so 7 leads to /c/7. With none or several there is no
    // single target and the screen stays where it is.
    if (ids.size() == 1 && self)
        goTo(QStringLiteral("/c/%1").arg(ids.first()));
}

// Shows the sheet, then dispatches on the string key of the chosen row; a key that matches no
// branch does nothing. No member is touched after the waits inside the branches, which is why one
// test of self after the sheet is enough.
QCoro::Task<> ChatView::showActions(Message message) {
    QPointer<ChatView> self(this);
    AppState &state = _state;
    const MessageSheetPlan plan = MessageSheetPlan::of(state, message, locale());
    const std::optional<QString> chosen = co_await showMessageSheet(this, plan, state.frequentReactions());
    if (!chosen || !self)
        co_return;
    const QString key = *chosen;
    std::function<QCoro::Task<>()> operation;
    if (key.startsWith(QLatin1String("react:"))) {
        // The prefix is six characters long, so the rest of the key is the emoji itself.
        const QString emoji = key.mid(6);
        operation = [&state, message, emoji] { return state.toggleReaction(message, emoji); };
        co_await runAction(this, operation);
    } else if (key.startsWith(QLatin1String("dl:"))) {
        // The key dl:42 gives the id 42. When no attachment of this message has that id, the loop
        // ends and nothing is saved.
        const qint64 id = key.mid(3).toLongLong();
        for (const AttachmentRef &attachment : message.attachments) {
            if (attachment.id != id)
                continue;
            const std::function<QCoro::Task<bool>()> save = [&state, attachment] { return state.saveAttachment(attachment); };
            co_await runAction(this, save);
            break;
        }
    } else if (key == QLatin1String("more_reactions")) {
        co_await pickReaction(message);
    } else if (key == QLatin1String("reply")) {
        startReply(message);
    } else if (key == QLatin1String("copy")) {
        copyText(message.text);
    } else if (key == QLatin1String("edit")) {
        startEdit(message);
    } else if (key == QLatin1String("forward")) {
        co_await forward(message);
    } else if (key == QLatin1String("info")) {
        co_await showMessageInfo(this, state, message);
    } else if (key == QLatin1String("star")) {
        // The star is read after the sheet has closed, so the toggle inverts the state of that
        // moment, and the same flag picks the confirmation text.
        const bool starring = !state.isStarred(message.id);
        operation = [&state, id = message.id, starring] { return state.setStarred(id, starring); };
        co_await runAction(this, operation, trIn(this, starring ? QStringLiteral("star_added") : QStringLiteral("star_removed")));
    } else if (key == QLatin1String("delete")) {
        co_await deleteMessageDialog(this, state, message);
    } else if (key == QLatin1String("report")) {
        co_await report(message);
    }
}

// A missing conversation, sender or member leaves the name empty and the report page is opened all
// the same; a missing sender also makes the id 0. The lookup ends before the wait, so no iterator
// is held across it.
QCoro::Task<> ChatView::report(Message message) {
    QString name;
    const auto found = _state.conversations().find(message.conversationId);
    if (found != _state.conversations().end() && message.senderId)
        if (const auto member = found->second.member(*message.senderId))
            name = member->displayName;
    co_await openReport(this, _state, message.conversationId, name, message.senderId.value_or(0), message);
}

QCoro::Task<> ChatView::showAlertActions(Message message) {
    QPointer<ChatView> self(this);
    MessageSheetPlan plan;
    // Only the rows are filled in and the reaction list is passed empty; the two keys handled
    // below are copy and delete.
    plan.rows = alertSheetRows(message, locale());
    const std::optional<QString> chosen = co_await showMessageSheet(this, plan, {});
    if (!chosen || !self)
        co_return;
    if (*chosen == QLatin1String("copy")) {
        // Trimming drops the blank line when one half is empty: a title Hello with no body is
        // copied as Hello.
        if (const std::optional<AdminAlert> alert = message.alert(l10n::languageOf(locale())))
            copyText((alert->title + QStringLiteral("\n\n") + alert->body).trimmed());
    } else if (*chosen == QLatin1String("delete")) {
        co_await deleteMessageDialog(this, _state, message);
    }
}

QCoro::Task<> ChatView::onSwipe(Message message, SwipeAction action) {
    AppState &state = _state;
    switch (action) {
    case SwipeAction::none:
        break;
    case SwipeAction::reply:
        startReply(message);
        break;
    case SwipeAction::forward:
        co_await forward(message);
        break;
    case SwipeAction::delete_:
        co_await deleteMessageDialog(this, state, message);
        break;
    case SwipeAction::copy:
        copyText(message.text);
        break;
    case SwipeAction::info:
        co_await showMessageInfo(this, state, message);
        break;
    case SwipeAction::save:
        // A single attachment is saved at once. With none or several there is no one file to take,
        // so the action sheet opens instead.
        if (message.attachments.size() == 1) {
            const AttachmentRef attachment = message.attachments.first();
            const std::function<QCoro::Task<bool>()> save = [&state, attachment] { return state.saveAttachment(attachment); };
            co_await runAction(this, save);
        } else {
            co_await showActions(message);
        }
        break;
    }
}
