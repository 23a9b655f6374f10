/*
 * Runs the mute, lock and block actions as coroutines that first ask for what they need, such as a
 * duration, a code, an identity check or a confirmation, and then act. Changes to a conversation
 * or user are wrapped in an Operation and handed to runAction. The context widget can be destroyed
 * while a question is open, so the actions take a QPointer before the first wait and test it
 * before using the context again. The state is held by reference throughout and must outlive every
 * running coroutine.
 */
#include "screens/home/chat_privacy_actions.h"

#include "platform/dialog_answer.h"
#include "screens/home/chat_text.h"
#include "screens/lock/new_code_dialog.h"
#include "screens/lock/verify_identity.h"
#include "screens/lock/app_lock_access.h"
#include "state/app_state.h"
#include "toolkit/snack_bar_host.h"
#include "widgets/common.h"
#include "widgets/pick_choice.h"

#include <QPointer>

namespace {

using Operation = std::function<QCoro::Task<>()>;

}  // namespace

QCoro::Task<std::optional<qint64>> pickMuteDuration(QWidget *context) {
    // Options and labels are matched by position, so they must keep the same length and order.
    // Choosing the second row gives index 1 and so 604800, which is 7 days of 86400 seconds.
    const QList<qint64> options{28800, 604800, -1};
    const QStringList labels{QStringLiteral("mute_8h"), QStringLiteral("mute_week"), QStringLiteral("mute_always")};
    QList<ChoiceRow> rows;
    for (int i = 0; i < options.size(); ++i)
        rows.append(ChoiceRow{QStringLiteral("mute-%1").arg(options[i]), trIn(context, labels[i]), {}, false});
    const QString title = trIn(context, QStringLiteral("mute_title"));
    const QString note = trIn(context, QStringLiteral("mute_desc"));
    const std::optional<int> index = co_await pickChoiceIndex(context, rows, title, note);
    if (!index)
        co_return std::nullopt;
    co_return options.at(*index);
}

QCoro::Task<> toggleMute(QWidget *context, AppState &state, qint64 conversationId) {
    QPointer<QWidget> guard(context);
    // Zero is the value that unmutes. A muted conversation skips the question and goes on with 0,
    // while a dismissed question leaves no value and ends the action.
    std::optional<qint64> seconds = 0;
    if (!state.isMuted(conversationId))
        seconds = co_await pickMuteDuration(context);
    if (!seconds || !guard)
        co_return;
    const Operation mute = [&state, conversationId, s = *seconds] { return state.setMute(conversationId, s); };
    co_await runAction(context, mute);
}

QCoro::Task<> lockChat(QWidget *context, AppState &state, qint64 conversationId, QString success, bool stayShown) {
    QPointer<QWidget> guard(context);
    // The access object lives in the coroutine's frame, so it stays valid while the dialog is
    // waited for.
    AppLockAccess access(state);
    const bool codeSet = co_await ensureLockCode(context, access, state.locale());
    // Without a code the conversation is not locked, so giving up at the code dialog leaves it as
    // it was.
    if (!codeSet || !guard)
        co_return;
    // This comes before the lock is set; the other way round the conversation would for a moment
    // be locked while the locked chats are still closed.
    if (stayShown)
        state.openLocks();
    const Operation lock = [&state, conversationId] { return state.setLocked(conversationId, true); };
    co_await runAction(context, lock, success);
}

QCoro::Task<> unlockChat(QWidget *context, AppState &state, qint64 conversationId) {
    QPointer<QWidget> guard(context);
    AppLockAccess access(state);
    const bool verified = co_await verifyIdentity(context, access, state.clock(), state.locale());
    // The context is used again below for the action and its text, so it must have survived the
    // identity check.
    if (!verified || !guard)
        co_return;
    const Operation unlock = [&state, conversationId] { return state.setLocked(conversationId, false); };
    co_await runAction(context, unlock, trIn(context, QStringLiteral("chat_unlocked_done")));
}

QCoro::Task<> openLockedChats(QWidget *context, AppState &state) {
    // Once the locked chats are open there is no second identity check.
    if (state.locksOpen())
        co_return;
    QPointer<QWidget> guard(context);
    AppLockAccess access(state);
    const bool verified = co_await verifyIdentity(context, access, state.clock(), state.locale());
    if (verified && guard)
        state.openLocks();
}

QCoro::Task<> changeLockCode(QWidget *context, AppState &state) {
    QPointer<QWidget> guard(context);
    AppLockAccess access(state);
    const bool verified = co_await verifyIdentity(context, access, state.clock(), state.locale());
    if (!verified || !guard)
        co_return;
    // The dialog is a child of the context and can be destroyed with it during the wait, so it is
    // held by a guarded pointer too.
    QPointer<NewCodeDialog> dialog = new NewCodeDialog(access, NewCodeDialog::Purpose::change, state.locale(), context);
    dialog->open();
    // The answer arrives queued: the dialog goes only once it has been read.
    // A dialog destroyed first (its window closed) answers "rejected".
    DialogAnswer answer(dialog.data());
    const int result = co_await answer;
    if (dialog)
        dialog->deleteLater();
    // A cancelled dialog and a destroyed one both end here, without the notice.
    if (result != QDialog::Accepted || !guard)
        co_return;
    // Where no snack bar host is found, the notice is simply left out.
    if (toolkit::SnackBarHost *host = toolkit::SnackBarHost::of(context))
        host->show({trIn(context, QStringLiteral("lock_code_changed"))});
}

QCoro::Task<> toggleBlock(QWidget *context, AppState &state, qint64 userId, QString name) {
    QPointer<QWidget> guard(context);
    const l10n::Params named{{QStringLiteral("name"), name}};
    if (state.isBlocked(userId)) {
        const Operation unblock = [&state, userId] { return state.unblockUser(userId); };
        // No dialog has been waited for on this path, so the guard needs no test before the
        // context is used.
        co_await runAction(context, unblock, trIn(context, QStringLiteral("unblocked_done"), named));
        co_return;
    }
    const QString question = trIn(context, QStringLiteral("block_confirm"), named);
    const bool confirmed = co_await confirmDialog(context, question, trIn(context, QStringLiteral("block")), true);
    // Declining leaves the user unblocked, and the test of the guard protects the use of the
    // context for the texts below.
    if (!confirmed || !guard)
        co_return;
    const Operation block = [&state, userId] { return state.blockUser(userId); };
    co_await runAction(context, block, trIn(context, QStringLiteral("blocked_done"), named));
}
