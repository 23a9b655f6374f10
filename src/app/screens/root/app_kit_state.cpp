/*
 * Adapts the application state to the interface that shared widgets read, keeping no copy: getters
 * ask AppState on each call, and its change signal is passed on so that widgets know to ask again.
 * Lookups that find nothing give an empty or zero value instead of failing.
 */
#include "screens/root/app_kit_state.h"

#include "api/detached.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"

#include <QDateTime>

AppKitState::AppKitState(AppState &state, QObject *parent) : KitState(parent), _state(state) {
    connect(&state, &AppState::changed, this, &KitState::changed);
}

bool AppKitState::loggedIn() const { return _state.loggedIn(); }

bool AppKitState::isLocked(qint64 conversationId) const { return _state.isLocked(conversationId); }

bool AppKitState::isArchived(qint64) const { return false; }

bool AppKitState::christmas() const { return _state.christmas(); }

// Only the logged-in user's own badge is known here; any other id gives an empty string.
QString AppKitState::badgeOf(qint64 userId) const {
    const auto &me = _state.me();
    if (me && me->id == userId)
        return me->badge();
    return {};
}

// The user's own record comes first, then the contacts; 0 stands for an unknown user.
qint64 AppKitState::avatarVersionOf(qint64 userId) const {
    const auto &me = _state.me();
    if (me && me->id == userId)
        return me->avatarVersion;
    const auto contact = _state.contacts().find(userId);
    return contact == _state.contacts().end() ? 0 : contact->second.avatarVersion;
}

qint64 AppKitState::groupAvatarVersion(qint64 conversationId) const {
    const auto found = _state.conversations().find(conversationId);
    return found == _state.conversations().end() ? 0 : found->second.avatarVersion;
}

QCoro::Task<QByteArray> AppKitState::avatarBytes(qint64, qint64) { co_return QByteArray(); }

QCoro::Task<QByteArray> AppKitState::groupAvatarBytes(qint64, qint64) { co_return QByteArray(); }

QString AppKitState::locale() const { return _state.locale(); }

// Returns at once while the change runs detached, so locale() may still give the old code right
// after this call.
void AppKitState::setLocale(const QString &code) { runDetached(_state.setLocale(code), lcState(), "locale: "); }

bool AppKitState::e2eeReady() const { return _state.keysReady(); }

QCoro::Task<> AppKitState::logout() { co_await _state._clearSession(); }

std::optional<Restriction> AppKitState::restriction() const {
    const auto &me = _state.me();
    // Judged against the current time on each call, so a result should not be kept for long.
    return me ? me->restriction(QDateTime::currentDateTime()) : std::nullopt;
}
