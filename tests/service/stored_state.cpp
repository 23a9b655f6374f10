// The service's data in the form the data folder keeps it: each store's
// records as JSON (bytes as Base64, times as ISO-8601 in UTC), and back.
// Only what outlives a run is kept: accounts, credentials, sessions,
// people, conversations with their messages and key wraps, published keys,
// devices, attachments and chat locks. Calls, faults, attempt counters and the request
// log start empty.
#include "account_store.h"
#include "attachment_routes.h"
#include "conversation_routes.h"
#include "e2ee_device_routes.h"
#include "e2ee_routes.h"
#include "lock_routes.h"
#include "loopback_service.h"
#include "people_store.h"

#include "api/json_read.h"

namespace {

// Base64 keeps keys, hashes and pictures intact, since JSON text must be UTF-8 and raw bytes need
// not be.
Json bytes(const QByteArray &value) { return value.toBase64().toStdString(); }
QByteArray bytesOf(const Json &value) { return QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>())); }
// Nothing becomes null and empty bytes become empty text, so optionalBytes can tell the two apart
// on the way back. Having two overloads also means bytes cannot be passed by name to a template
// such as entries, hence the small lambdas around it below.
Json bytes(const std::optional<QByteArray> &value) { return value ? bytes(*value) : Json(); }
std::optional<QByteArray> optionalBytes(const Json &value) {
    return value.is_null() ? std::nullopt : std::optional<QByteArray>(bytesOf(value));
}

Json text(const QString &value) { return value.toStdString(); }
QString textOf(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

// Text that is no date gives an invalid QDateTime instead of an error, while null throws in
// textOf; fields that may be null go through optionalDate. The result is turned to UTC whatever
// offset the text had.
QDateTime dateOf(const Json &value) { return parseDate(textOf(value)).value_or(QDateTime()).toUTC(); }
std::optional<QDateTime> optionalDate(const Json &value) {
    return value.is_null() ? std::nullopt : std::optional<QDateTime>(dateOf(value));
}

// Writes each pair as a two-element array and keeps its order: the pairs (1, 2) and (1, 3) become
// [[1,2],[1,3]].
Json pairs(const std::set<std::pair<qint64, qint64>> &set) {
    Json list = Json::array();
    for (const auto &[a, b] : set)
        list.push_back(Json::array({a, b}));
    return list;
}
std::set<std::pair<qint64, qint64>> pairsOf(const Json &list) {
    std::set<std::pair<qint64, qint64>> set;
    for (const Json &pair : list)
        set.emplace(pair.at(0).get<qint64>(), pair.at(1).get<qint64>());
    return set;
}

// A map as a list of {key, value} objects, since JSON keys are text only.
template <typename Key, typename Value, typename Write>
Json entries(const std::map<Key, Value> &map, Write write) {
    // With write turning each value into JSON, a map from 7 to x becomes one object with key 7 and
    // value write(x). The list follows the map's key order, so equal maps give equal lists.
    Json list = Json::array();
    for (const auto &[key, value] : map)
        list.push_back(Json{{"key", key}, {"value", write(value)}});
    return list;
}
// Callers name Key and Value, as they appear in the result alone and cannot be deduced. The first
// entry of a repeated key wins, because emplace does not replace. read sees the value but not the
// key, so a type that holds its own id has to be restored another way, as AttachmentStore does.
template <typename Key, typename Value, typename Read>
std::map<Key, Value> entriesOf(const Json &list, Read read) {
    std::map<Key, Value> map;
    for (const Json &entry : list)
        map.emplace(entry.at("key").get<Key>(), read(entry.at("value")));
    return map;
}

// Text keys fit a JSON object directly, so these maps skip the key and value list.
std::map<QString, QString> textMapOf(const Json &object) {
    std::map<QString, QString> map;
    for (const auto &[key, value] : object.items())
        map.emplace(QString::fromStdString(key), textOf(value));
    return map;
}
Json textMap(const std::map<QString, QString> &map) {
    Json object = Json::object();
    for (const auto &[key, value] : map)
        object[key.toStdString()] = text(value);
    return object;
}

}  // namespace

Json LoopbackService::snapshot() const {
    Json users = Json::array();
    // The map's key is not written, because each record holds it as id and restore takes it from
    // there.
    for (const auto &[id, record] : _users)
        users.push_back(record);
    Json tokens = Json::object();
    for (const auto &[token, userId] : _tokens)
        tokens[token.toStdString()] = userId;
    // The counter is saved itself and not worked out from the highest id, which would lose count
    // if the last user were gone.
    return Json{{"next_user_id", _nextUserId}, {"users", users}, {"tokens", tokens}};
}

// Replaces what the service held. The maps are cleared first because emplace leaves an existing
// entry alone, so users already present would otherwise outlive the load. A missing field makes at
// throw, so data saved before a new field was added will not load unless restore allows for it.
void LoopbackService::restore(const Json &data) {
    _nextUserId = data.at("next_user_id").get<qint64>();
    _users.clear();
    for (const Json &record : data.at("users"))
        _users.emplace(record.at("id").get<qint64>(), record);
    _tokens.clear();
    for (const auto &[token, userId] : data.at("tokens").items())
        _tokens.emplace(QString::fromStdString(token), userId.get<qint64>());
}

Json AccountStore::snapshot() const {
    Json sessions = Json::array();
    for (const Session &session : _sessions)
        sessions.push_back(Json{{"id", session.id},
                                {"user_id", session.userId},
                                {"token", text(session.token)},
                                {"device_name", text(session.deviceName)},
                                {"platform", text(session.platform)},
                                {"created_at", jsonDate(session.createdAt)},
                                {"last_used_at", jsonDate(session.lastUsedAt)}});
    // The map is keyed by a pair of texts, which a JSON object cannot take as a key, so each code
    // becomes a flat object with to and kind beside it.
    Json codes = Json::array();
    for (const auto &[key, code] : _codes)
        codes.push_back(Json{{"to", text(key.first)}, {"kind", text(key.second)}, {"code", text(code)}});
    Json invited = Json::object();
    for (const auto &[code, invite] : invites)
        invited[code.toStdString()] = Json{{"inviter_id", invite.inviterId}, {"email", text(invite.email)}};
    Json reset = Json::object();
    for (const auto &[token, userId] : resetTokens)
        reset[token.toStdString()] = userId;
    return Json{
        {"credentials", entries(_credentials, [](const Credential &c) {
             return Json{{"salt", bytes(c.salt)}, {"hash", bytes(c.hash)}};
         })},
        {"sessions", sessions},
        {"next_session_id", _nextSessionId},
        {"totp_secrets", entries(totpSecrets, [](const QByteArray &secret) { return bytes(secret); })},
        {"pending_totp_secrets", entries(pendingTotpSecrets, [](const QByteArray &secret) { return bytes(secret); })},
        {"codes", codes},
        {"verified_signups", textMap(verifiedSignups)},
        {"reset_tokens", reset},
        {"invites", invited},
        {"terms_version", termsVersion},
        {"signup_open", signupOpen}};
}

void AccountStore::restore(const Json &data) {
    // entriesOf builds a new map and the assignment drops the old one, so no clear is needed here;
    // containers filled in a loop below are cleared first.
    _credentials = entriesOf<qint64, Credential>(data.at("credentials"), [](const Json &c) {
        // Filled by position: the arguments must follow the order in which Credential declares its
        // fields, and two QByteArrays in the wrong order would still compile. The same holds for
        // the other brace lists without field names in these restore functions.
        return Credential{bytesOf(c.at("salt")), bytesOf(c.at("hash"))};
    });
    _sessions.clear();
    for (const Json &s : data.at("sessions"))
        _sessions.push_back(Session{s.at("id").get<qint64>(), s.at("user_id").get<qint64>(), textOf(s.at("token")),
                                    textOf(s.at("device_name")), textOf(s.at("platform")), dateOf(s.at("created_at")),
                                    dateOf(s.at("last_used_at"))});
    _nextSessionId = data.at("next_session_id").get<qint64>();
    totpSecrets = entriesOf<qint64, QByteArray>(data.at("totp_secrets"), bytesOf);
    pendingTotpSecrets = entriesOf<qint64, QByteArray>(data.at("pending_totp_secrets"), bytesOf);
    _codes.clear();
    // Rebuilds the pair key; should the same to and kind appear twice, the later code wins, unlike
    // with emplace.
    for (const Json &code : data.at("codes"))
        _codes[{textOf(code.at("to")), textOf(code.at("kind"))}] = textOf(code.at("code"));
    verifiedSignups = textMapOf(data.at("verified_signups"));
    resetTokens.clear();
    for (const auto &[token, userId] : data.at("reset_tokens").items())
        resetTokens.emplace(QString::fromStdString(token), userId.get<qint64>());
    invites.clear();
    for (const auto &[code, invite] : data.at("invites").items())
        invites.emplace(QString::fromStdString(code),
                        Invite{invite.at("inviter_id").get<qint64>(), textOf(invite.at("email"))});
    termsVersion = data.at("terms_version").get<qint64>();
    signupOpen = data.at("signup_open").get<bool>();
}

// Members with a left_at are written like the others, and messages go in as the JSON they already
// are. The sentIds index is not written, because restore can rebuild it from the messages.
Json ConversationStore::snapshot() const {
    Json records = Json::array();
    for (const auto &[id, record] : _records) {
        Json members = Json::array();
        for (const Member &member : record.members)
            members.push_back(Json{{"user_id", member.userId},
                                   {"role", text(member.role)},
                                   {"joined_at", jsonDate(member.joinedAt)},
                                   {"left_at", jsonOrNull(member.leftAt)},
                                   {"last_read_id", member.lastReadId},
                                   {"last_delivered_id", member.lastDeliveredId},
                                   {"read_at", jsonOrNull(member.readAt)},
                                   {"delivered_at", jsonOrNull(member.deliveredAt)}});
        records.push_back(Json{{"id", record.id},
                               {"kind", text(record.kind)},
                               {"title", text(record.title)},
                               {"description", text(record.description)},
                               {"e2ee", record.e2ee},
                               {"key_epoch", record.keyEpoch},
                               {"avatar_version", record.avatarVersion},
                               {"ephemeral_seconds", record.ephemeralSeconds},
                               {"created_at", jsonDate(record.createdAt)},
                               {"members", members},
                               {"wraps", entries(record.wraps, [](const std::vector<Json> &wraps) { return Json(wraps); })},
                               {"messages", record.messages}});
    }
    return Json{{"next_id", _nextId}, {"next_message_id", _nextMessageId}, {"records", records}};
}

void ConversationStore::restore(const Json &data) {
    _nextId = data.at("next_id").get<qint64>();
    _nextMessageId = data.at("next_message_id").get<qint64>();
    _records.clear();
    for (const Json &r : data.at("records")) {
        // Fields are set by name here, and C++ wants them in declaration order. members, wraps,
        // messages and sentIds start empty and are filled below.
        Record record{.id = r.at("id").get<qint64>(),
                      .kind = textOf(r.at("kind")),
                      .title = textOf(r.at("title")),
                      .description = textOf(r.at("description")),
                      .e2ee = r.at("e2ee").get<bool>(),
                      .keyEpoch = r.at("key_epoch").get<qint64>(),
                      .avatarVersion = r.at("avatar_version").get<qint64>(),
                      .ephemeralSeconds = r.at("ephemeral_seconds").get<qint64>(),
                      .createdAt = dateOf(r.at("created_at"))};
        // left_at, read_at and delivered_at must be there but may be null; null in another field
        // makes get throw.
        for (const Json &m : r.at("members"))
            record.members.push_back(Member{m.at("user_id").get<qint64>(), textOf(m.at("role")),
                                            dateOf(m.at("joined_at")), optionalDate(m.at("left_at")),
                                            m.at("last_read_id").get<qint64>(), m.at("last_delivered_id").get<qint64>(),
                                            optionalDate(m.at("read_at")), optionalDate(m.at("delivered_at"))});
        record.wraps = entriesOf<qint64, std::vector<Json>>(r.at("wraps"), [](const Json &wraps) {
            return wraps.get<std::vector<Json>>();
        });
        record.messages = r.at("messages").get<std::vector<Json>>();
        // Rebuilds the index from sender and client_id to message id: a message with id 42,
        // sender_id 5 and client_id "1-1" gives an entry that leads from (5, "1-1") to 42. Without
        // it a lookup in sentIds would miss messages from before the restart.
        for (const Json &message : record.messages) {
            // The two fields are optional: a message lacking one, or holding null there, is kept
            // in messages but gets no index entry. The type tests come before get, which would
            // throw on null.
            const Json *clientId = member(message, "client_id");
            const Json *sender = member(message, "sender_id");
            if (clientId && clientId->is_string() && sender && sender->is_number_integer())
                record.sentIds.emplace(std::pair(sender->get<qint64>(), clientId->get<std::string>()),
                                       message.at("id").get<qint64>());
        }
        // Moved to avoid copying the messages; record must not be used after this.
        _records.emplace(record.id, std::move(record));
    }
}

// Revoked devices are written with the rest, so their ids and keys stay known after a restart.
// identity_pub and a device's signature may be null.
Json E2EEDirectory::snapshot() const {
    return Json{{"next_device_id", _nextDeviceId}, {"accounts", entries(_accounts, [](const Account &account) {
                     Json devices = Json::array();
                     for (const Device &device : account.devices)
                         devices.push_back(Json{{"id", device.id},
                                                {"enc_pub", bytes(device.encPub)},
                                                {"sign_pub", bytes(device.signPub)},
                                                {"signature", bytes(device.signature)},
                                                {"revoked", device.revoked},
                                                {"created_at", jsonDate(device.createdAt)}});
                     // Stays null when the account has no user key, which restore tests for.
                     Json userKey;
                     if (account.userKey)
                         userKey = Json{{"generation", account.userKey->generation},
                                        {"public_key", bytes(account.userKey->publicKey)},
                                        {"signature", bytes(account.userKey->signature)}};
                     return Json{{"identity_pub", bytes(account.identityPub)}, {"user_key", userKey}, {"devices", devices}};
                 })}};
}

void E2EEDirectory::restore(const Json &data) {
    _nextDeviceId = data.at("next_device_id").get<qint64>();
    _accounts = entriesOf<qint64, Account>(data.at("accounts"), [](const Json &a) {
        // Starts with the identity key alone; the user key stays absent unless the data holds one,
        // and the devices are appended in saved order.
        Account account{optionalBytes(a.at("identity_pub")), std::nullopt, {}};
        if (const Json &key = a.at("user_key"); !key.is_null())
            account.userKey = UserKey{key.at("generation").get<qint64>(), bytesOf(key.at("public_key")),
                                      bytesOf(key.at("signature"))};
        for (const Json &d : a.at("devices"))
            account.devices.push_back(Device{d.at("id").get<qint64>(), bytesOf(d.at("enc_pub")),
                                             bytesOf(d.at("sign_pub")), optionalBytes(d.at("signature")),
                                             d.at("revoked").get<bool>(), dateOf(d.at("created_at"))});
        return account;
    });
}

// Writes three maps that belong together: accounts, devices, and sessions, which lead from a token
// to a device id. Save and load them together, or a session could point to a device that is gone.
Json E2EEAccountStore::snapshot() const {
    Json accounts = entries(_accounts, [](const Account &account) {
        // Null when the account has no recovery. Within a recovery, tag may be null by itself.
        Json recovery;
        if (account.recovery)
            recovery = Json{{"public_key", bytes(account.recovery->publicKey)},
                            {"signature", bytes(account.recovery->signature)},
                            {"tag", bytes(account.recovery->tag)},
                            {"backup", bytes(account.recovery->backup)}};
        Json passkeys = Json::array();
        for (const Passkey &passkey : account.passkeys)
            passkeys.push_back(Json{{"id", passkey.id},
                                    {"credential_id", bytes(passkey.credentialId)},
                                    {"wrap_pub", bytes(passkey.wrapPub)},
                                    {"wrap_sig", bytes(passkey.wrapSig)},
                                    {"backup", bytes(passkey.backup)}});
        return Json{{"rotate_user_key", account.rotateUserKey},
                    {"recovery", recovery},
                    {"passkeys", passkeys},
                    {"verified_version", account.verifiedVersion},
                    {"verified_blob", bytes(account.verifiedBlob)},
                    {"reset_codes", textMap(account.resetCodes)}};
    });
    // The device id is the map's key and appears in the list as key, not in the value. The byte
    // fields and revoked_at may be null; name and platform may not.
    Json devices = entries(_devices, [](const Device &device) {
        return Json{{"name", text(device.name)},
                    {"platform", text(device.platform)},
                    {"pair_tag", bytes(device.pairTag)},
                    {"bundle", bytes(device.bundle)},
                    {"identity_tag", bytes(device.identityTag)},
                    {"revoked_at", jsonOrNull(device.revokedAt)}};
    });
    Json sessions = Json::object();
    for (const auto &[token, deviceId] : _sessions)
        sessions[token.toStdString()] = deviceId;
    return Json{{"accounts", accounts}, {"devices", devices}, {"sessions", sessions}};
}

void E2EEAccountStore::restore(const Json &data) {
    _accounts = entriesOf<qint64, Account>(data.at("accounts"), [](const Json &a) {
        // Starts from a default Account and sets fields by name, so the order of its declaration
        // does not matter here, unlike for Recovery and Passkey below.
        Account account;
        account.rotateUserKey = a.at("rotate_user_key").get<bool>();
        if (const Json &r = a.at("recovery"); !r.is_null())
            account.recovery = Recovery{bytesOf(r.at("public_key")), bytesOf(r.at("signature")),
                                        optionalBytes(r.at("tag")), bytesOf(r.at("backup"))};
        // backup is the one passkey field that may be null.
        for (const Json &p : a.at("passkeys"))
            account.passkeys.push_back(Passkey{p.at("id").get<qint64>(), bytesOf(p.at("credential_id")),
                                               bytesOf(p.at("wrap_pub")), bytesOf(p.at("wrap_sig")),
                                               optionalBytes(p.at("backup"))});
        account.verifiedVersion = a.at("verified_version").get<qint64>();
        account.verifiedBlob = optionalBytes(a.at("verified_blob"));
        account.resetCodes = textMapOf(a.at("reset_codes"));
        return account;
    });
    // Two texts, three optional byte arrays and an optional date, by position: swapping pair_tag,
    // bundle or identity_tag would compile and go unnoticed.
    _devices = entriesOf<qint64, Device>(data.at("devices"), [](const Json &d) {
        return Device{textOf(d.at("name")),           textOf(d.at("platform")),     optionalBytes(d.at("pair_tag")),
                      optionalBytes(d.at("bundle")), optionalBytes(d.at("identity_tag")), optionalDate(d.at("revoked_at"))};
    });
    _sessions.clear();
    for (const auto &[token, deviceId] : data.at("sessions").items())
        _sessions.emplace(QString::fromStdString(token), deviceId.get<qint64>());
}

Json AttachmentStore::snapshot() const {
    // Shared by both avatar maps. The content type is plain text and stays readable; the picture
    // goes through Base64.
    const auto avatarJson = [](const Avatar &avatar) {
        return Json{{"content_type", avatar.contentType.toStdString()}, {"bytes", bytes(avatar.bytes)}};
    };
    // The byte array that restore leaves empty is not written for an attachment, while its size,
    // its uploaded and complete flags and both secrets are. Avatars, in contrast, carry their
    // bytes.
    return Json{{"next_id", _nextId},
                {"attachments", entries(attachments, [](const Attachment &a) {
                     return Json{{"conversation_id", a.conversationId},
                                 {"owner_id", a.ownerId},
                                 {"category", text(a.category)},
                                 {"created_at", jsonDate(a.createdAt)},
                                 {"size", a.size},
                                 {"uploaded", a.uploaded},
                                 {"complete", a.complete},
                                 {"upload_secret", bytes(a.uploadSecret)},
                                 {"download_secret", bytes(a.downloadSecret)}};
                 })},
                {"avatars", entries(avatars, avatarJson)},
                {"conversation_avatars", entries(conversationAvatars, avatarJson)}};
}

void AttachmentStore::restore(const Json &data) {
    const auto avatarOf = [](const Json &avatar) {
        return Avatar{QByteArray::fromStdString(avatar.at("content_type").get<std::string>()), bytesOf(avatar.at("bytes"))};
    };
    _nextId = data.at("next_id").get<qint64>();
    attachments.clear();
    // Read by hand and not with entriesOf, because Attachment holds its own id and the read
    // function would not be given the key.
    for (const Json &entry : data.at("attachments")) {
        const Json &a = entry.at("value");
        const qint64 id = entry.at("key").get<qint64>();
        // The empty QByteArray fills the place of the one field that snapshot does not write. It
        // has to stay between size and uploaded, or the later values would land in the wrong
        // fields.
        attachments.emplace(id, Attachment{id, a.at("conversation_id").get<qint64>(), a.at("owner_id").get<qint64>(),
                                           textOf(a.at("category")), dateOf(a.at("created_at")),
                                           a.at("size").get<qint64>(), QByteArray(), a.at("uploaded").get<bool>(),
                                           a.at("complete").get<bool>(), bytesOf(a.at("upload_secret")),
                                           bytesOf(a.at("download_secret"))});
    }
    avatars = entriesOf<qint64, Avatar>(data.at("avatars"), avatarOf);
    conversationAvatars = entriesOf<qint64, Avatar>(data.at("conversation_avatars"), avatarOf);
}

// Contacts and blocks are plain id pairs; requests and invitations carry state of their own and
// are written field by field, in list order, with their counters beside them.
Json PeopleStore::snapshot() const {
    Json requests = Json::array();
    for (const Request &r : _requests)
        requests.push_back(Json{{"id", r.id},
                                {"from", r.from},
                                {"to", r.to},
                                {"status", text(r.status)},
                                {"last_sent_at", jsonDate(r.lastSentAt)},
                                {"archived", r.archived}});
    Json invited = Json::array();
    for (const Invitation &i : invitations)
        invited.push_back(Json{{"id", i.id},
                               {"inviter_id", i.inviterId},
                               {"email", text(i.email)},
                               {"status", text(i.status)},
                               {"code", text(i.code)},
                               {"created_at", jsonDate(i.createdAt)},
                               {"archived", i.archived},
                               {"resends_left", i.resendsLeft}});
    Json linked = Json::object();
    for (const auto &[token, owner] : links)
        linked[token.toStdString()] = owner;
    return Json{{"contacts", pairs(_contacts)},   {"blocks", pairs(_blocks)},
                {"requests", requests},           {"next_request_id", _nextRequestId},
                {"invitations", invited},         {"next_invitation_id", nextInvitationId},
                {"links", linked}};
}

// Contacts and blocks are assigned whole from pairsOf; the lists and links are cleared and filled
// again. The two counters are taken from the data and not from the length of the lists, since an
// id need not equal a place in the list.
void PeopleStore::restore(const Json &data) {
    _contacts = pairsOf(data.at("contacts"));
    _blocks = pairsOf(data.at("blocks"));
    _requests.clear();
    // id, from and to are three numbers in a row, so swapping the last two would compile and turn
    // each request around.
    for (const Json &r : data.at("requests"))
        _requests.push_back(Request{r.at("id").get<qint64>(), r.at("from").get<qint64>(), r.at("to").get<qint64>(),
                                    textOf(r.at("status")), dateOf(r.at("last_sent_at")), r.at("archived").get<bool>()});
    _nextRequestId = data.at("next_request_id").get<qint64>();
    invitations.clear();
    // email, status and code are three texts in a row, so their order must match Invitation.
    for (const Json &i : data.at("invitations"))
        invitations.push_back(Invitation{i.at("id").get<qint64>(), i.at("inviter_id").get<qint64>(),
                                         textOf(i.at("email")), textOf(i.at("status")), textOf(i.at("code")),
                                         dateOf(i.at("created_at")), i.at("archived").get<bool>(),
                                         i.at("resends_left").get<qint64>()});
    nextInvitationId = data.at("next_invitation_id").get<qint64>();
    links.clear();
    for (const auto &[token, owner] : data.at("links").items())
        links.emplace(QString::fromStdString(token), owner.get<qint64>());
}

// A set of conversation ids becomes a JSON array. The notify settings are JSON already, so their
// write function hands them on unchanged.
Json AccountLocks::snapshot() const {
    return Json{{"locks", entries(locks, [](const Locks &locked) {
                     return Json{{"conversation_ids", locked.conversationIds}, {"verifier", text(locked.verifier)}};
                 })},
                {"notify_settings", entries(notifySettings, [](const Json &settings) { return settings; })}};
}

void AccountLocks::restore(const Json &data) {
    // get rebuilds the set from the array, so order and repeats in the data do not matter.
    locks = entriesOf<qint64, Locks>(data.at("locks"), [](const Json &locked) {
        return Locks{locked.at("conversation_ids").get<std::set<qint64>>(), textOf(locked.at("verifier"))};
    });
    notifySettings = entriesOf<qint64, Json>(data.at("notify_settings"), [](const Json &settings) { return settings; });
}
