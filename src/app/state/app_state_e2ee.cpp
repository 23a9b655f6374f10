#include "state/app_state.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "crypto/e2ee_service.h"
#include "state/app_state_logging.h"
#include "state/opening_queue.h"
#include "storage/preferences.h"

#include <QPointer>

#include <utility>

namespace {

const QString platformName = QStringLiteral("windows");
const QString recoveryUnconfirmedKey = QStringLiteral("e2ee_recovery_unconfirmed");

QString openingKeyOf(const Message &message) {
    return QString::number(message.id) + QLatin1Char(':') + QString::number(message.e2ee->version);
}

}  // namespace

void AppState::_scheduleOpen(const Message &message, bool notify) {
    if (!message.e2ee)
        return;
    const QString key = openingKeyOf(message);
    if (_opening.contains(key))
        return;
    _opening.insert(key);
    // The keys are looked up here, on the event loop; the signature check and
    // decryption run on a worker thread, and the outcomes land in the order
    // in which their keys were found.
    if (std::optional<E2EEService::OpeningKeys> keys = e2ee().heldOpeningKeys(message))
        _queueOpening(Opening{message, std::move(keys), {}, notify});
    else
        detach(_findKeysAndOpen(message, notify), "ouverture : ");
}

QCoro::Task<> AppState::_findKeysAndOpen(Message message, bool notify) {
    Opening opening{std::move(message), std::nullopt, {}, notify};
    try {
        opening.keys = co_await e2ee().openingKeys(opening.message);
    } catch (...) {
        opening.known = failedOpening(opening.message.id, std::current_exception());
    }
    _queueOpening(std::move(opening));
}

void AppState::_queueOpening(Opening opening) {
    const bool wasIdle = _openings->idle();
    _openings->open(std::move(opening));
    // The openings under way count among the tasks that end before the state goes.
    if (wasIdle)
        detach(_openings->settled(), "ouverture : ");
}

void AppState::_landOpened(const Opening &opening, OpeningOutcome outcome) {
    const Message &message = opening.message;
    // A session end in the meantime emptied `_opening`: nothing is stored.
    if (!_opening.remove(openingKeyOf(message)) || !_account.me || outcome.state == E2EEState::pending)
        return;
    // Only onto the same message and version, still loaded: one hidden,
    // deleted or cleared meanwhile, or of a conversation that went, stays gone.
    // A migrated copy that does not verify loses the plaintext it carried:
    // it is no longer shown as authentic.
    const Message *loaded = _loadedMessage(message.conversationId, message.id);
    if (!loaded || loaded->isDeleted() || !loaded->e2ee || loaded->e2ee->version != message.e2ee->version)
        return;
    try {
        const bool told = opening.notify && outcome.state == E2EEState::open;
        Message opened = loaded->withContent(outcome.state, std::move(outcome.attachments), std::move(outcome.text),
                                             outcome.lostBy);
        const bool withAttachments = !opened.attachments.isEmpty();
        std::optional<Message> shown;
        if (told)
            shown = opened;
        _upsertMessage(std::move(opened));
        _openedUntold = true;
        if (withAttachments)
            _scheduleAutoFill();
        if (shown)
            Q_EMIT incomingMessage(*shown);
    } catch (const std::exception &error) {
        qCWarning(lcState) << "ouverture : " << error.what();
    }
}

void AppState::_tellOpened() {
    if (std::exchange(_openedUntold, false))
        notifyListeners();
}

void AppState::_reopenPending() {
    for (auto list = _messages.cbegin(); list != _messages.cend(); ++list)
        for (const Message &message : *list)
            if (message.e2ee && message.e2eeState == E2EEState::pending && !message.isDeleted())
                _scheduleOpen(message);
}

QCoro::Task<> AppState::refreshE2EE() {
    if (!_keysReady)
        co_return;
    // Runs unawaited: the state may be gone when the service answers.
    const QPointer<AppState> self(this);
    try {
        co_await e2ee().refresh(platformName);
    } catch (const std::exception &error) {
        qCWarning(lcState) << "chiffrement de bout en bout : " << error.what();
    }
    if (self)
        notifyListeners();
}

QCoro::Task<bool> AppState::recoverE2EE(QString recoveryKey) {
    const bool recovered = co_await e2ee().recover(std::move(recoveryKey), platformName);
    if (recovered)
        _reopenPending();
    notifyListeners();
    co_return recovered;
}

QCoro::Task<QString> AppState::activateE2EE(bool reset, std::optional<QString> resetChallenge,
                                            std::optional<QString> resetCode) {
    QString recoveryKey = co_await e2ee().activate(platformName, reset, std::move(resetChallenge), std::move(resetCode));
    notifyListeners();
    co_return recoveryKey;
}

QCoro::Task<> AppState::approveDevice(E2EEDevice device, QString code) {
    std::exception_ptr failure;
    try {
        co_await e2ee().approve(std::move(device), std::move(code));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await refreshE2EE();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AppState::revokeDevice(E2EEDevice device) {
    std::exception_ptr failure;
    try {
        co_await e2ee().revoke(std::move(device));
    } catch (const ApiException &error) {
        // A device that is already gone counts as revoked.
        if (error.status != 404)
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await refreshE2EE();
    if (failure)
        std::rethrow_exception(failure);
}

bool AppState::needsE2EESetup() const {
    if (!_account.me || !_account.me->e2eeRequired || !_e2ee)
        return false;
    switch (_e2ee->status()) {
    case E2EEStatus::notActivated:
    case E2EEStatus::waitingApproval:
        return true;
    case E2EEStatus::ready:
        return recoveryKeyUnconfirmed();
    case E2EEStatus::unknown:
        break;
    }
    return false;
}

bool AppState::recoveryKeyUnconfirmed() const {
    return _account.me && _prefs.getInt(recoveryUnconfirmedKey) == _account.me->id;
}

QCoro::Task<> AppState::setRecoveryKeyUnconfirmed(bool on) {
    if (on && _account.me) {
        _prefs.setInt(recoveryUnconfirmedKey, _account.me->id);
    } else {
        _prefs.remove(recoveryUnconfirmedKey);
        _recoveryKeyConfirmed();
    }
    _prefs.sync();
    notifyListeners();
    co_return;
}
