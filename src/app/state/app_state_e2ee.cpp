#include "state/app_state.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "api/json_read.h"
#include "crypto/e2ee_service.h"
#include "state/app_state_logging.h"
#include "state/opening_queue.h"
#include "storage/preferences.h"
#include "api/json.h"

#include <QPointer>

#include <algorithm>

namespace {

const QString platformName = QStringLiteral("windows");
const QString recoveryUnconfirmedKey = QStringLiteral("e2ee_recovery_unconfirmed");

QString openingKeyOf(const Message &message) {
    return QString::number(message.id) + QLatin1Char(':') + QString::number(message.e2ee->version);
}

// The sealed attachment records that the message lists in clear: the service
// checked those ids against the conversation, a sealed record of any other id
// (another conversation's file) is dropped, and so is a thumbnail other than
// the one listed with its attachment.
QList<AttachmentRef> listedAttachments(const Message &message, const Json &sealed) {
    QList<AttachmentRef> kept;
    for (const Json &element : sealed) {
        AttachmentRef record = AttachmentRef::fromJson(element);
        const auto listed = std::find_if(message.attachments.cbegin(), message.attachments.cend(),
                                         [&record](const AttachmentRef &clear) { return clear.id == record.id; });
        if (listed == message.attachments.cend())
            continue;
        if (record.thumbnailId != listed->thumbnailId) {
            record.thumbnailId = 0;
            record.thumbnailKey.reset();
        }
        kept.append(std::move(record));
    }
    return kept;
}

}  // namespace

void AppState::_scheduleOpen(const Message &message, bool notify) {
    if (!message.e2ee)
        return;
    const QString key = openingKeyOf(message);
    if (_opening.contains(key))
        return;
    _opening.insert(key);
    detach(_open(message, notify, key), "ouverture : ");
}

QCoro::Task<> AppState::_open(Message message, bool notify, QString openingKey) {
    // The keys are looked up here, on the event loop; the signature check and
    // decryption run on a worker thread, and the outcomes come back in the
    // order in which their keys were found.
    std::optional<E2EEService::OpeningKeys> keys;
    OpeningOutcome known;
    try {
        keys = co_await e2ee().openingKeys(message);
    } catch (...) {
        known = failedOpening(message.id, std::current_exception());
    }
    const OpeningOutcome outcome = co_await _openings->open(message, std::move(keys), std::move(known));
    const E2EEState state = outcome.state;
    const std::optional<Json> &content = outcome.content;
    const std::optional<qint64> lostBy = outcome.lostBy;
    // A session end in the meantime emptied `_opening`: nothing is stored.
    if (!_opening.remove(openingKey) || !_account.me || state == E2EEState::pending)
        co_return;
    // A migrated copy that does not verify loses the plaintext it carried:
    // it is no longer shown as authentic.
    QString text;
    QList<AttachmentRef> attachments;
    if (content && content->is_object()) {
        if (const Json *value = member(*content, "text"); value && value->is_string())
            text = toQString(value->get<std::string>());
        if (const Json *list = member(*content, "attachments"); list && list->is_array())
            attachments = listedAttachments(message, *list);
    }
    // Only onto the same message and version, still loaded: one hidden,
    // deleted or cleared meanwhile, or of a conversation that went, stays gone.
    const Message *loaded = _loadedMessage(message.conversationId, message.id);
    if (!loaded || loaded->isDeleted() || !loaded->e2ee || loaded->e2ee->version != message.e2ee->version)
        co_return;
    Message opened = loaded->withContent(state, std::move(attachments), std::move(text), lostBy);
    const Message shown = opened;
    _upsertMessage(std::move(opened));
    if (!shown.attachments.isEmpty())
        _scheduleAutoFill();
    if (notify && state == E2EEState::open)
        Q_EMIT incomingMessage(shown);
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
