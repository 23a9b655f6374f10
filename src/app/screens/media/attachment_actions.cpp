/*
 * Wraps the state's save as an action; the named local keeps its captures alive across the await.
 */
#include "screens/media/attachment_actions.h"

#include "state/app_state.h"
#include "widgets/common.h"

QCoro::Task<> saveWithRunner(QWidget *context, AppState &state, AttachmentRef attachment) {
    const std::function<QCoro::Task<bool>()> save = [&state, attachment] { return state.saveAttachment(attachment); };
    co_await runAction(context, save);
}
