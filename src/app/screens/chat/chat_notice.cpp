/*
 * Hands the text to the context's snack bar host, or does nothing without one.
 */
#include "screens/chat/chat_notice.h"

#include "toolkit/snack_bar_host.h"

void showChatNotice(QWidget *context, const QString &text) {
    if (toolkit::SnackBarHost *host = toolkit::SnackBarHost::of(context))
        host->show({text});
}
