// The operations of the profile page's header and rows.

#include "screens/profile/profile_page.h"

#include "calls/call_service.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/home/chat_text.h"
#include "screens/profile/profile_links.h"
#include "state/app_state.h"
#include "toolkit/overlay_host.h"
#include "toolkit/router.h"
#include "widgets/common.h"

using Operation = std::function<QCoro::Task<>()>;

// Gives the id of the direct chat, opening one through runAction if the facts hold none. The
// result is empty when that action yields no id. The page may be closed during the wait, so
// callers test their own QPointer as well as the id before going on.
QCoro::Task<std::optional<qint64>> ProfilePage::direct() {
    if (_facts.direct)
        co_return _facts.direct->id;
    // The operation captures the state and a copied user id rather than the page, so it does not
    // depend on the page staying open.
    AppState &state = _state;
    const std::function<QCoro::Task<qint64>()> open = [&state, userId = _userId] { return state.openDirect(userId); };
    co_return co_await runAction(this, open);
}

// Leaves the profile and navigates to the chat, for example "/c/42" for id 42. Without a router it
// only closes the page.
void ProfilePage::goTo(qint64 conversationId) {
    toolkit::OverlayHost::finish(this, {});
    if (!_router)
        return;
    // Queued: the profile goes first, then the chat shows.
    QMetaObject::invokeMethod(
        _router,
        [router = _router, conversationId] {
            if (router)
                router->go(QStringLiteral("/c/%1").arg(conversationId));
        },
        Qt::QueuedConnection);
}

// Unlike direct(), this calls openDirect even when the facts already hold a chat.
QCoro::Task<> ProfilePage::openChat() {
    QPointer<ProfilePage> self(this);
    AppState &state = _state;
    const std::function<QCoro::Task<qint64>()> open = [&state, userId = _userId] { return state.openDirect(userId); };
    const std::optional<qint64> id = co_await runAction(this, open);
    if (id && self)
        goTo(*id);
}

QCoro::Task<> ProfilePage::call(bool video) {
    QPointer<ProfilePage> self(this);
    const std::optional<qint64> id = co_await direct();
    CallService *calls = _state.calls();
    if (!id || !self || !calls)
        co_return;
    const Operation start = [calls, id = *id, userId = _userId, video] { return calls->startCall(id, userId, video); };
    co_await runAction(this, start);
}

QCoro::Task<> ProfilePage::search() {
    QPointer<ProfilePage> self(this);
    const std::optional<qint64> id = co_await direct();
    if (!id || !self)
        co_return;
    // The search is set in the state before goTo, which closes this page.
    _state.openChatSearch(*id);
    goTo(*id);
}

QCoro::Task<> ProfilePage::addContact() {
    AppState &state = _state;
    const Operation request = [&state, userId = _userId] { return state.requestContact(userId); };
    const QString success = trIn(this, QStringLiteral("request_sent"));
    co_await runAction(this, request, success);
}

QCoro::Task<> ProfilePage::toggleLock() {
    QPointer<ProfilePage> self(this);
    // Read before the wait, since a rebuild in the meantime replaces _facts and the choice must
    // follow what the user saw.
    const bool locked = _facts.locked;
    const std::optional<qint64> id = co_await direct();
    if (!id || !self)
        co_return;
    // Only this chat's lock changes: the other locked chats stay closed.
    if (locked) {
        co_await unlockChat(this, _state, *id);
    } else {
        const QString success = trIn(this, QStringLiteral("chat_locked_done"));
        co_await lockChat(this, _state, *id, success, false);
    }
}

// Opening the chat and setting the flag form one operation, so a user without a direct chat gets
// one first and the success text comes after both. The flag and its text both derive from the
// value at the click: false leads to setFavorite(id, true) and "favorite_added".
QCoro::Task<> ProfilePage::toggleFavorite() {
    AppState &state = _state;
    const bool favorite = _facts.favorite;
    const std::optional<qint64> known = _facts.direct ? std::optional<qint64>(_facts.direct->id) : std::nullopt;
    const Operation toggle = [&state, known, favorite, userId = _userId]() -> QCoro::Task<> {
        qint64 id = 0;
        if (known)
            id = *known;
        else
            id = co_await state.openDirect(userId);
        co_await state.setFavorite(id, !favorite);
    };
    const QString success = trIn(this, favorite ? QStringLiteral("favorite_removed") : QStringLiteral("favorite_added"));
    co_await runAction(this, toggle, success);
}

// Does nothing without a direct chat; unlike toggleFavorite it does not open one. profileRows
// offers the row under the same condition.
QCoro::Task<> ProfilePage::toggleArchived() {
    if (!_facts.direct)
        co_return;
    AppState &state = _state;
    const bool archived = _facts.archived;
    const Operation toggle = [&state, id = _facts.direct->id, archived] { return state.setArchived(id, !archived); };
    const QString success = trIn(this, archived ? QStringLiteral("chat_unarchived") : QStringLiteral("chat_archived"));
    co_await runAction(this, toggle, success);
}

QCoro::Task<> ProfilePage::removeContact() {
    QPointer<ProfilePage> self(this);
    const l10n::Params named{{QStringLiteral("name"), _facts.name}};
    const QString question = trIn(this, QStringLiteral("remove_contact_confirm"), named);
    const QString confirm;
    const bool confirmed = co_await confirmDialog(this, question, confirm, true);
    // The dialog can outlast the page, so nothing of the page is read until this check has passed.
    if (!confirmed || !self)
        co_return;
    AppState &state = _state;
    const Operation remove = [&state, userId = _userId] { return state.removeContact(userId); };
    co_await runAction(this, remove);
}

// `make` is taken by value so that it lives in the coroutine while direct() waits. The page is
// built only once the id is known, so a failed opening creates no widget.
QCoro::Task<> ProfilePage::openChatPage(std::function<QWidget *(qint64)> make) {
    QPointer<ProfilePage> self(this);
    const std::optional<qint64> id = co_await direct();
    if (!id || !self)
        co_return;
    co_await showSettingsPage(this, make(*id));
}
