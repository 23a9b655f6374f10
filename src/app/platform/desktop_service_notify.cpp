// The notification side of the desktop service: what each kind shows, its
// sound, the incoming call, removals, and what a click on one does.
#include "platform/desktop_service.h"

#include "api/conversation.h"
#include "api/message.h"
#include "api/user_info.h"
#include "platform/desktop_notifications.h"
#include "platform/desktop_service_shell.h"
#include "platform/notification_texts.h"
#include "platform/notify_sound.h"
#include "platform/platform_logging.h"

namespace {

// Prefix plus call id makes a button's argument, for example "call-answer:42" for call 42.
// notifyCall builds it and _onActivated cuts the prefix off again, so both ends must keep using
// these constants. A prefix must not start with a slash, or its argument could be taken for a
// route.
const auto notificationTitle = QStringLiteral("Velmora");
const auto contactsRoute = QStringLiteral("/contacts");
const auto answerPrefix = QStringLiteral("call-answer:");
const auto declinePrefix = QStringLiteral("call-decline:");

// Conversation 7 gives "/c/7". The result is compared with currentRoute() to see whether that
// conversation is already open, and is also the payload that a click hands to openRoute, so it
// must match the router's spelling.
QString conversationRoute(qint64 conversationId) { return QStringLiteral("/c/") + QString::number(conversationId); }

} // namespace

// The parameters are taken by value because they must live in the coroutine's frame across each
// co_await; references could dangle by then.
QCoro::Task<> DesktopService::notifyMessage(Message message, std::optional<Conversation> conversation,
                                            bool isPrivate, bool quiet, QString sound) {
    if (!_ready)
        co_return;
    const QString route = conversationRoute(message.conversationId);
    // Both must hold to suppress the notification: the user is looking, and at this very
    // conversation. While no currentRoute callback is set, the notification is shown.
    if (userIsLooking() && currentRoute && currentRoute() == route)
        co_return;
    // The neutral text stays when the content must not be shown or the conversation is unknown, so
    // neither name nor message text appears.
    NotificationText text{notificationTitle, _text(QStringLiteral("notif_new_message"))};
    if (!isPrivate && conversation)
        text = messageNotification(translate, _locale, message, *conversation);
    // The desktop's own sound is muted in quiet hours and also when a user sound is given, so that
    // two sounds never overlap. With quiet false and sound "a.wav", silent is true and _show plays
    // the file; with quiet false and an empty sound, silent is false and the desktop makes the
    // sound.
    co_await _show(messageId(message.conversationId), text.title, text.body, route, quiet || !sound.isEmpty(),
                   sound, quiet);
}

QCoro::Task<> DesktopService::notifyReaction(qint64 conversationId, QString title, QString body, bool quiet,
                                             QString sound) {
    if (!_ready)
        co_return;
    const QString route = conversationRoute(conversationId);
    if (userIsLooking() && currentRoute && currentRoute() == route)
        co_return;
    co_await _show(reactionId(conversationId), title, body, route, quiet || !sound.isEmpty(), sound, quiet);
}

// Shows the notification, then plays the user's own sound outside quiet hours.
QCoro::Task<> DesktopService::_show(qint64 id, QString title, QString body, QString payload, bool silent,
                                    QString sound, bool quiet) {
    // A missing service and a failed show both end in the log, so a caller never sees an error
    // from here. A failed show also skips the sound, since play comes after it.
    try {
        if (!_notifications)
            throw std::runtime_error("no notification service");
        NotificationDetails details;
        details.silent = silent;
        co_await _notifications->show(id, title, body, payload, details);
        if (!quiet)
            co_await NotifySound::instance().play(sound);
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote() << "desktop notify: " << error.what();
    }
}

QCoro::Task<> DesktopService::notifyContactRequest(UserInfo user, bool generic, bool quiet) {
    const QString body = generic ? _text(QStringLiteral("notif_contact_request_generic"))
                                 : _text(QStringLiteral("notif_contact_request"),
                                         {{QStringLiteral("name"), user.displayName}});
    co_await _notifyContacts(contactRequestId(user.id), quiet, body);
}

QCoro::Task<> DesktopService::notifyContactAccepted(UserInfo user, bool generic, bool quiet) {
    const QString body = generic ? _text(QStringLiteral("notif_contact_accepted_generic"))
                                 : _text(QStringLiteral("notif_contact_accepted"),
                                         {{QStringLiteral("name"), user.displayName}});
    co_await _notifyContacts(contactAcceptedId(user.id), quiet, body);
}

QCoro::Task<> DesktopService::notifyBlockStatus(qint64 userId, QString name, bool blocked, bool generic, bool quiet) {
    const QString key = blocked ? QStringLiteral("notif_blocked") : QStringLiteral("notif_unblocked");
    // The generic variant has its own key, such as "notif_blocked_generic", and takes no name.
    const QString body =
        generic ? _text(key + QStringLiteral("_generic")) : _text(key, {{QStringLiteral("name"), name}});
    co_await _notifyContacts(blockStatusId(userId), quiet, body);
}

QCoro::Task<> DesktopService::_notifyContacts(qint64 id, bool quiet, QString body) {
    if (!_ready)
        co_return;
    if (userIsLooking() && currentRoute && currentRoute() == contactsRoute)
        co_return;
    // The user's own sound is for messages: outside quiet hours the desktop's
    // default sound plays.
    const QString noOwnSound;
    co_await _show(id, notificationTitle, body, contactsRoute, quiet, noOwnSound, quiet);
}

QCoro::Task<> DesktopService::notifyCall(QString body, QString callId, qint64 conversationId, QString title) {
    if (!_ready)
        co_return;
    // Visibility must be read before show() below, or the window would always count as visible and
    // clearCall could never hide it again.
    _hiddenBeforeCall = _window && !_window->isVisible();
    if (_window)
        _window->show();
    try {
        if (!_notifications)
            throw std::runtime_error("no notification service");
        NotificationDetails details;
        details.buttons = {{_text(QStringLiteral("call_answer")), answerPrefix + callId},
                           {_text(QStringLiteral("call_decline")), declinePrefix + callId}};
        details.incomingCall = true;
        // The ring is the call engine's.
        details.silent = true;
        // The id is the same for each call, so clearCall can withdraw the notification without
        // knowing which call it was.
        co_await _notifications->show(incomingCallId, title, body, conversationRoute(conversationId), details);
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote() << "desktop call notify: " << error.what();
    }
}

QCoro::Task<> DesktopService::clearCall(bool keepWindow) {
    if (!_ready)
        co_return;
    // The window goes back into hiding only if the call brought it up, the caller does not want to
    // keep it, and the user is not working in it now.
    if (_hiddenBeforeCall && !keepWindow && _window && !_window->isFocused())
        _window->hide();
    // Reset before the await below, so that another clearCall running meanwhile does not hide a
    // window the user has since opened.
    _hiddenBeforeCall = false;
    try {
        co_await _cancel(incomingCallId);
    } catch (const std::exception &) {
    }
}

QCoro::Task<> DesktopService::clearConversation(qint64 conversationId) {
    if (!_ready)
        co_return;
    try {
        // Messages and reactions have separate ids, so a conversation can have two notifications
        // to withdraw.
        co_await _cancel(messageId(conversationId));
        co_await _cancel(reactionId(conversationId));
    } catch (const std::exception &) {
    }
}

// Closing a notification by its id also takes it off the desktop's list.
QCoro::Task<> DesktopService::_cancel(qint64 id) {
    // Without a service there is nothing on screen to withdraw, so this does nothing, whereas
    // _show treats the same case as an error.
    if (_notifications)
        co_await _notifications->cancel(id);
}

// The order matters: a decline returns before showWindow(), so refusing a call leaves the window
// as it is. An answer, a route and any other argument, an empty one included, bring the window up
// first.
void DesktopService::_onActivated(const QString &argument) {
    if (argument.startsWith(declinePrefix)) {
        if (declineCall)
            declineCall(argument.mid(declinePrefix.size()));
        return;
    }
    showWindow();
    if (argument.startsWith(answerPrefix)) {
        if (answerCall)
            answerCall(argument.mid(answerPrefix.size()));
        return;
    }
    // Only an argument that starts with a slash, such as "/c/7" or "/contacts", is opened as a
    // route.
    if (argument.startsWith(u'/') && openRoute)
        openRoute(argument);
}
