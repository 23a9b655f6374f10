#include "screens/lock/verify_identity.h"

#include "l10n/l10n.h"
#include "platform/dialog_answer.h"
#include "screens/lock/code_dialog.h"
#include "screens/lock/lock_access.h"
#include "screens/lock/new_code_dialog.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace {

// Shows the dialog and answers whether it was accepted. The dialog is deleted
// only once its answer has been read: the answer arrives queued, and a
// dialog deleted on close would be gone before it.
QCoro::Task<bool> answerOf(QDialog *dialog) {
    QPointer<QDialog> shown(dialog);
    QPointer<QWidget> asking(dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr);
    DialogAnswer answer(dialog);
    dialog->open();
    const int result = co_await answer;
    if (shown)
        shown->deleteLater();
    // Without a window manager, or with one that hands the focus elsewhere, the closed dialog leaves no window
    // active: the keyboard goes back to the window that asked.
    if (asking && asking->isVisible())
        asking->activateWindow();
    co_return result == QDialog::Accepted;
}

} // namespace

QCoro::Task<bool> verifyIdentity(QWidget *context, LockAccess &access, Clock &clock, QString language, QString title) {
    if (!context)
        co_return false;
    CodeDialog::Secret secret = CodeDialog::Secret::code;
    if (!access.hasLockCode()) {
        // Nothing is ever let through unchecked: with nothing under lock the
        // user makes a code first (making it is the consent); locks without a
        // known code ask for the account password.
        if (!access.locksAnything())
            co_return co_await ensureLockCode(context, access, language);
        secret = CodeDialog::Secret::password;
    }
    auto *dialog = new CodeDialog(access, clock, secret, title, language, context);
    co_return co_await answerOf(dialog);
}

QCoro::Task<bool> ensureLockCode(QWidget *context, LockAccess &access, QString language) {
    if (!context)
        co_return false;
    if (access.hasLockCode())
        co_return true;
    auto *dialog = new NewCodeDialog(access, NewCodeDialog::Purpose::create, language, context);
    co_return co_await answerOf(dialog);
}

QCoro::Task<bool> confirmSensitive(QWidget *context, LockAccess &access, Clock &clock, QString language) {
    if (!context)
        co_return false;
    if (access.hasLockCode()) {
        const QString title = l10n::trLang(language, QStringLiteral("confirm_identity_title"));
        co_return co_await verifyIdentity(context, access, clock, language, title);
    }
    co_return co_await ensureLockCode(context, access, std::move(language));
}
