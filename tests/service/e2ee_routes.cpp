// The end-to-end endpoints: the peers' published keys, GET /api/e2ee/users,
// and the conversation key epochs, POST and GET /api/conversations/{id}/keys.
#include "e2ee_routes.h"

#include "api/json_read.h"
#include "conversation_routes.h"
#include "crypto/key_pairs.h"
#include "crypto/signed_inputs.h"
#include "realtime_hub.h"

#include <algorithm>
#include <set>

namespace {

// Counts distinct ids, because requestedIds drops repeats before it compares.
constexpr qsizetype maxIdsPerRequest = 100;

std::string text64(const QByteArray &bytes) { return bytes.toBase64().toStdString(); }

// Parses a comma-separated list, keeping the order and dropping empty parts and repeats: "7,,9,7"
// gives 7 and 9. One part that is not a number refuses the whole request.
QList<qint64> requestedIds(const QString &text) {
    QList<qint64> ids;
    for (const auto &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool isNumber = false;
        const auto id = part.toLongLong(&isNumber);
        if (!isNumber)
            throw ServiceRefusal(400, "bad_request");
        if (!ids.contains(id))
            ids.append(id);
    }
    if (ids.size() > maxIdsPerRequest)
        throw ServiceRefusal(400, "too_many_ids");
    return ids;
}

// Checks the wraps of a new epoch: exactly one well-formed wrap for each
// active member and for nobody else.
void checkWraps(const ConversationStore::Record &record, const Json &wraps) {
    if (!wraps.is_array())
        throw ServiceRefusal(400, "bad_request");
    std::set<qint64> covered;
    for (const Json &wrap : wraps) {
        try {
            const JsonFields fields(wrap, "wrap");
            // These three values are read only so that a missing or malformed field throws; the
            // wrap itself is stored later as it came.
            fields.strictInt("generation");
            fields.base64("wrapped");
            fields.base64("signature");
            const auto userId = fields.strictInt("user_id");
            // The insert reports false for a user id that is already covered, so a second wrap for
            // the same member is refused like a wrap for an outsider.
            if (!record.isActiveMember(userId) || !covered.insert(userId).second)
                throw ServiceRefusal(400, "invalid_wraps");
        } catch (const FormatException &) {
            throw ServiceRefusal(400, "bad_request");
        }
    }
    // The set holds only active members, each once, so equal counts mean that nobody was left out.
    // With three active members and wraps for two of them, 3 and 2 differ and the epoch is
    // refused.
    const auto activeCount = std::ranges::count_if(record.members, [](const auto &member) { return !member.leftAt; });
    if (std::size_t(activeCount) != covered.size())
        throw ServiceRefusal(400, "invalid_wraps");
}

// Starts a new key epoch for a conversation. All checks come before the first change to the
// record, so a refused request leaves the epoch and its wraps as they were.
ServiceResponse postEpoch(LoopbackService &service, const ServiceRequest &request) {
    auto &conversations = service.conversations();
    auto &record = conversations.forCaller(request, true);
    const Json body = request.json();
    qint64 epoch = 0;
    qint64 deviceId = 0;
    try {
        const JsonFields fields(body, "keys");
        epoch = fields.strictInt("epoch");
        deviceId = fields.strictInt("device_id");
    } catch (const FormatException &) {
        throw ServiceRefusal(400, "bad_request");
    }
    // The device is named in the body, so it is checked against the caller's own account: it must
    // be listed there, not revoked, and endorsed by the current identity key.
    if (!service.e2eeKeys().ownsDevice(*request.userId, deviceId))
        throw ServiceRefusal(403, "device_not_approved");
    // Lets one of several simultaneous posts win: at epoch 4 the first post of 5 is taken, and
    // another post of 5 then gets 409, as 6 is expected.
    if (epoch != record.keyEpoch + 1)
        throw ServiceRefusal(409, "epoch_conflict");
    // A missing field becomes a null value, which checkWraps refuses because it is not an array.
    // The reference extends the life of the temporary that this expression yields.
    const Json &wraps = body.contains("wraps") ? body["wraps"] : Json();
    checkWraps(record, wraps);

    auto &stored = record.wraps[epoch];
    // Copies each wrap so that the service can add its own fields. They overwrite whatever the
    // client sent under the same names, so a wrap cannot claim another conversation, epoch or
    // creator.
    for (Json wrap : wraps) {
        wrap["conversation_id"] = record.id;
        wrap["epoch"] = epoch;
        wrap["creator_user_id"] = *request.userId;
        wrap["creator_device_id"] = deviceId;
        stored.push_back(std::move(wrap));
    }
    record.keyEpoch = epoch;
    record.e2ee = true;
    // Each member hears of the wraps made for them.
    for (const Json &wrap : stored)
        service.realtime().push(wrap["user_id"].get<qint64>(), QStringLiteral("keys"), Json::array({wrap}));
    return ServiceResponse::json(200, conversations.toJson(record));
}

// Returns the caller's wraps for one epoch. An epoch without wraps gives an empty array, not an
// error.
ServiceResponse ownWraps(LoopbackService &service, const ServiceRequest &request) {
    const auto &record = service.conversations().forCaller(request, false);
    bool isNumber = false;
    const auto epoch = request.queryValue(QStringLiteral("epoch")).toLongLong(&isNumber);
    if (!isNumber)
        throw ServiceRefusal(400, "bad_request");
    Json mine = Json::array();
    if (const auto found = record.wraps.find(epoch); found != record.wraps.end()) {
        for (const Json &wrap : found->second) {
            // Wraps made for other members are left out, even though they belong to the same
            // conversation and epoch.
            if (wrap["user_id"] == Json(*request.userId))
                mine.push_back(wrap);
        }
    }
    return ServiceResponse::json(200, mine);
}

} // namespace

qint64 E2EEDirectory::addDevice(qint64 userId, QByteArray encPub, QByteArray signPub,
                                std::optional<QByteArray> signature) {
    // One counter serves all accounts, so a device id is unique across the service.
    // E2EEAccountStore relies on this when it files devices by id alone.
    const auto id = _nextDeviceId++;
    account(userId).devices.push_back(Device{id, std::move(encPub), std::move(signPub), std::move(signature), false,
                                             QDateTime::currentDateTimeUtc()});
    return id;
}

bool E2EEDirectory::ownsDevice(qint64 userId, qint64 deviceId) const {
    // Only a device that the account's current identity approved acts for it.
    const auto found = _accounts.find(userId);
    // Without an identity key there is nothing to verify an endorsement against, so no device can
    // act for the account.
    if (found == _accounts.end() || !found->second.identityPub)
        return false;
    const QByteArray &identityPub = *found->second.identityPub;
    return std::ranges::any_of(found->second.devices, [&](const Device &device) {
        // The signature is checked last, after the cheap tests, and afresh on each call, so a
        // device endorsed by a replaced identity no longer counts.
        return device.id == deviceId && !device.revoked && device.signature &&
               verifySignature(identityPub, deviceSigInput(userId, device.encPub, device.signPub), *device.signature);
    });
}

// Gives what peers may see of an account: the identity key, the current user key and the devices,
// with their signatures so that a peer can verify them itself. Without an identity there is
// nothing to publish.
std::optional<Json> E2EEDirectory::published(qint64 userId) const {
    const auto found = _accounts.find(userId);
    if (found == _accounts.end() || !found->second.identityPub)
        return std::nullopt;
    const Account &keys = found->second;
    Json entry = {{"user_id", userId}, {"identity_pub", text64(*keys.identityPub)}};
    if (keys.userKey)
        entry["user_key"] = {{"generation", keys.userKey->generation},
                             {"public_key", text64(keys.userKey->publicKey)},
                             {"signature", text64(keys.userKey->signature)}};
    Json devices = Json::array();
    for (const Device &device : keys.devices) {
        // Revoked devices are hidden from peers. A device that still waits for approval is listed,
        // but without a signature.
        if (device.revoked)
            continue;
        Json listed = {{"id", device.id}, {"enc_pub", text64(device.encPub)}, {"sign_pub", text64(device.signPub)}};
        if (device.signature)
            listed["signature"] = text64(*device.signature);
        devices.push_back(std::move(listed));
    }
    entry["devices"] = std::move(devices);
    return entry;
}

void addE2EERoutes(LoopbackService &service) {
    service.route("GET", QStringLiteral("/api/e2ee/users"), refusing([&service](const ServiceRequest &request) {
        Json answer = Json::array();
        for (const auto id : requestedIds(request.queryValue(QStringLiteral("ids")))) {
            // Accounts that have published nothing are skipped, so the answer can be shorter than
            // the list of ids, and clients have to match entries by "user_id" rather than by
            // position.
            if (auto entry = service.e2eeKeys().published(id))
                answer.push_back(std::move(*entry));
        }
        return ServiceResponse::json(200, answer);
    }));

    service.route("POST", QStringLiteral("/api/conversations/{id}/keys"),
                  refusing([&service](const ServiceRequest &request) { return postEpoch(service, request); }));
    service.route("GET", QStringLiteral("/api/conversations/{id}/keys"),
                  refusing([&service](const ServiceRequest &request) { return ownWraps(service, request); }));
}
